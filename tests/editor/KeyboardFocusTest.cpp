// A key acts only on what the user aimed it at: when a click switches the page
// or the assistant's view and hides the widget that held the keyboard focus, the
// focus rests on no widget, so Return or Space does nothing (it once opened the
// Load dialog); Tab still leads into the widgets.

#include "ShellFixture.h"

namespace
{
struct KeyboardFocus : public ShellFixture
{
    // The focus rests on no widget: on the editor's canvas, or nowhere at all.
    bool focusOnNoWidget() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused == nullptr || focused == &ui;
    }

    juce::String focusedName() const
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused == nullptr ? juce::String ("nothing") : focused->getName() + " (" + focused->getComponentID() + ")";
    }

    juce::Component& inPage (const juce::String& id)
    {
        auto* found = probe::findById (*ui.ravuzPage, id);
        if (found == nullptr)
            throw std::runtime_error ("no " + id.toStdString() + " on the assistant page");
        return *found;
    }

    // Return and Space, as a user presses them next, change nothing: no preset
    // dialog, no page switch, no switch of the assistant's view.
    void expectKeysDoNothing()
    {
        const auto page = ui.page;
        const auto setupView = probe::showing (*ui.ravuzPage, inPage ("ravuz.key"));
        for (const auto& keyPress : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::spaceKey) })
        {
            probe::typeKey (ui, keyPress);
            probe::pump (50);
            EXPECT_EQ (ui.chooser, nullptr) << "a preset dialog opened";
            EXPECT_EQ (ui.page, page);
            EXPECT_EQ (probe::showing (*ui.ravuzPage, inPage ("ravuz.key")), setupView);
        }
    }
};
} // namespace

TEST_F (KeyboardFocus, ContinueOfflineLeavesTheFocusOnNoWidget)
{
    ASSERT_EQ (ui.page, 10);
    press (dynamic_cast<juce::Button&> (inPage ("ravuz.offline")));
    ASSERT_EQ (ui.page, 0);
    EXPECT_TRUE (focusOnNoWidget()) << "focus on " << focusedName();
    expectKeysDoNothing();

    // Tab still leads into the widgets.
    probe::typeKey (ui, juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_FALSE (focusOnNoWidget());
    EXPECT_TRUE (ui.isParentOf (juce::Component::getCurrentlyFocusedComponent())) << focusedName();
}

TEST_F (KeyboardFocus, OtherSwitchesThatHideTheFocusedWidgetLeaveItOnNoWidget)
{
    press (dynamic_cast<juce::Button&> (inPage ("ravuz.offline")));

    const struct
    {
        const char* what;
        std::function<juce::Button&()> button;
        std::function<bool()> switched;
    } cases[] {
        { "an overview card's Open button", [this]() -> juce::Button& { return ui.open[8]; },
          [this] { return ui.page == 9; } },
        { "the Ravuz tab, then API setup", [this]() -> juce::Button&
          {
              press (ui.tabs[10]);
              return dynamic_cast<juce::Button&> (inPage ("ravuz.connection"));
          },
          [this] { return probe::showing (*ui.ravuzPage, inPage ("ravuz.key")); } },
        { "Use online AI after typing a key", [this]() -> juce::Button&
          {
              auto& key = dynamic_cast<juce::TextEditor&> (inPage ("ravuz.key"));
              probe::click (key);
              key.insertTextAtCaret ("sk-typed-here");
              probe::pump();
              return dynamic_cast<juce::Button&> (inPage ("ravuz.useAI"));
          },
          [this] { return probe::showing (*ui.ravuzPage, inPage ("ravuz.prompt")); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& button = c.button();
        press (button);
        ASSERT_TRUE (c.switched());
        EXPECT_FALSE (button.isShowing());
        EXPECT_TRUE (focusOnNoWidget()) << "focus on " << focusedName();
        expectKeysDoNothing();
    }
}
