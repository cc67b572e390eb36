// The header's preset controls: factory presets, Reload, and preset files saved
// and loaded through the framework's own file dialog, driven in-process.

#include "ShellFixture.h"

#include <cstdlib>

namespace
{
// A home folder of the test's own, so the preset folder under the user's
// documents is private to this run.
struct PrivateHome
{
    // Records the current HOME if one is set, then points HOME at a new folder under the temp
    // directory. getNonexistentChildFile picks a name not yet taken, so concurrent runs never
    // share it.
    PrivateHome()
    {
        if (auto* old = std::getenv ("HOME"))
            previous = old;
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("zelvox-preset-home", "", false);
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    // Puts HOME back only when a previous value was recorded, then deletes the private folder
    // along with any presets written into it.
    ~PrivateHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::String previous;
    juce::File folder;
};

// Walks the desktop's windows from the highest index down and returns the first showing one of the
// given type, or nullptr; windows that are not showing are passed over.
template <typename Type>
Type* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* found = dynamic_cast<Type*> (desktop.getComponent (i)))
            if (found->isShowing())
                return found;
    return nullptr;
}

// Returns the first TextButton in root's tree whose probe text equals text; other components with
// that text are skipped.
juce::TextButton* buttonWithText (juce::Component& root, const juce::String& text)
{
    for (auto* c : probe::findAll (root, [&text] (const probe::Node& n) { return n.text == text; }))
        if (auto* button = dynamic_cast<juce::TextButton*> (c))
            return button;
    return nullptr;
}
} // namespace

// Each test runs on the shell fixture with a HOME of its own. folder is declared after home, so
// the documents directory is resolved while HOME points at the private folder.
struct PresetTest : public ShellFixture
{
    PrivateHome home;
    const juce::File folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                                  .getChildFile ("Vandrel Co")
                                  .getChildFile ("ZelVox+ presets");

    // Opens the dialog through the header's button and returns its file browser.
    juce::FileBrowserComponent* openDialog (juce::Button& headerButton)
    {
        // Presses the header button and pumps until a chooser window appears. nullptr means it
        // never appeared or held no file browser.
        press (headerButton);
        if (! probe::pumpUntil ([] { return findOnDesktop<juce::FileChooserDialogBox>() != nullptr; }))
            return nullptr;
        auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();
        // Searches every node of the dialog's tree for the browser.
        for (auto* c : probe::findAll (*dialog, [] (const probe::Node&) { return true; }))
            if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (c))
                return browser;
        return nullptr;
    }

    // Types a name into the open dialog and confirms it with its own button.
    void confirm (juce::FileBrowserComponent& browser, const juce::String& name, const juce::String& buttonText)
    {
        browser.setFileName (name);
        auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();
        ASSERT_NE (dialog, nullptr);
        auto* button = buttonWithText (*dialog, buttonText);
        ASSERT_NE (button, nullptr) << buttonText;
        // The confirm button may become enabled only after the browser has handled the new name on
        // the message loop, so it is waited for before being pressed.
        ASSERT_TRUE (probe::pumpUntil ([button] { return button->isEnabled(); })) << buttonText << " stays disabled";
        press (*button);
    }

    bool dialogClosed()
    {
        // Closed means both that the editor has cleared its chooser pointer and that no chooser
        // window remains. Checking both keeps a test from continuing while the editor still holds
        // the dialog.
        return probe::pumpUntil ([this] { return ui.chooser == nullptr && findOnDesktop<juce::FileChooserDialogBox>() == nullptr; });
    }

    // Every parameter's normalised value, in the processor's order, for comparing whole states.
    std::vector<float> allValues()
    {
        std::vector<float> values;
        for (auto* p : processor->getParameters())
            values.push_back (p->getValue());
        return values;
    }

    // Returns an empty string once Save was pressed, or "no dialog", so that ASSERT_EQ shows why
    // it failed. It waits neither for the dialog to close nor for a question.
    juce::String saveAs (const juce::String& typed)
    {
        auto* browser = openDialog (ui.save);
        if (browser == nullptr)
            return "no dialog";
        confirm (*browser, typed, "Save");
        return {};
    }
};

TEST_F (PresetTest, FactoryPresetAppliesOnceAndReloadRestoresIt)
{
    ASSERT_GT (ui.preset.getNumItems(), 3);
    // Combo ids are the program index plus 1, because id 0 means "nothing selected" in a JUCE
    // ComboBox.
    EXPECT_EQ (ui.preset.getSelectedId(), processor->getCurrentProgram() + 1);

    // A synchronous notification applies program 2 before the call returns.
    ui.preset.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
    const auto applied = raw ("comp.threshold");

    // An edit, then the same preset picked again: nothing is applied.
    setRaw ("comp.threshold", applied + 7.0f);
    // Runs the change handler with the selection unchanged, as picking the same item again does.
    ui.preset.onChange();
    EXPECT_FLOAT_EQ (raw ("comp.threshold"), applied + 7.0f);

    // Reload applies it again and discards the edit.
    press (ui.reload);
    EXPECT_FLOAT_EQ (raw ("comp.threshold"), applied);
    EXPECT_EQ (processor->getCurrentProgram(), 2);
}

TEST_F (PresetTest, BoxFollowsAProgramChangedElsewhereWithoutApplyingIt)
{
    // Changed on the processor side, as a host would.
    processor->setCurrentProgram (5);
    setRaw ("comp.threshold", -33.0f);
    // The box catches up on a later tick and shows id 6 for program 5.
    ASSERT_TRUE (probe::pumpUntil ([this] { return ui.preset.getSelectedId() == 6; }));
    EXPECT_FLOAT_EQ (raw ("comp.threshold"), -33.0f) << "mirroring the program applies nothing";

    // The host changes the program and the user picks another one before the
    // next tick: the box jumps back to the host's program, the pick is not applied.
    processor->setCurrentProgram (4);
    // Picks id 8 before the editor has seen program 4; that pick must never reach the processor.
    ui.preset.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (processor->getCurrentProgram(), 4);
    EXPECT_EQ (ui.preset.getSelectedId(), 5);
}

TEST_F (PresetTest, FileSavedAndLoadedThroughTheDialogRoundTrips)
{
    setRaw ("comp.threshold", -31.0f);
    setRaw ("verb.mix", 42.0f);
    // Typed without an extension; the file written gains .zelvox.
    ASSERT_EQ (saveAs ("take2"), "");
    ASSERT_TRUE (dialogClosed());
    const auto file = folder.getChildFile ("take2.zelvox");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (ui.status, "Saved take2.zelvox");
    probe::savePng (probe::snapshot (ui), "preset-saved-status");

    // Captured after saving, so the load is compared against the whole saved state and not only
    // the two edited parameters.
    const auto saved = allValues();
    setRaw ("comp.threshold", -5.0f);
    setRaw ("verb.mix", 3.0f);

    auto* browser = openDialog (ui.load);
    ASSERT_NE (browser, nullptr);
    confirm (*browser, "take2.zelvox", "Open");
    ASSERT_TRUE (dialogClosed());
    EXPECT_EQ (ui.status, "Loaded take2.zelvox");
    EXPECT_FLOAT_EQ (raw ("comp.threshold"), -31.0f);
    EXPECT_FLOAT_EQ (raw ("verb.mix"), 42.0f);
    EXPECT_EQ (allValues(), saved);

    // Saving as "mix.txt" writes "mix.zelvox".
    ASSERT_EQ (saveAs ("mix.txt"), "");
    ASSERT_TRUE (dialogClosed());
    EXPECT_TRUE (folder.getChildFile ("mix.zelvox").existsAsFile());
    // The typed extension is replaced rather than kept, and no .txt file is made.
    EXPECT_FALSE (folder.getChildFile ("mix.txt").exists());
    EXPECT_EQ (ui.status, "Saved mix.zelvox");
}

TEST_F (PresetTest, SavingNeverReplacesAFileWithoutAsking)
{
    setRaw ("comp.threshold", -31.0f);
    ASSERT_EQ (saveAs ("take2"), "");
    ASSERT_TRUE (dialogClosed());
    const auto file = folder.getChildFile ("take2.zelvox");
    // The first save's text is kept so that any later write can be detected.
    const auto original = file.loadFileAsString();
    ASSERT_TRUE (original.contains ("comp.threshold"));

    setRaw ("comp.threshold", -12.0f);

    // The name as typed differs from the file written: the editor asks.
    for (const auto* typed : { "take2", "take2.txt" })
    {
        SCOPED_TRACE (typed);
        ASSERT_EQ (saveAs (typed), "");
        // Both typed names resolve to the existing take2.zelvox, so a Replace question opens
        // instead of a write.
        ASSERT_TRUE (probe::pumpUntil ([] { return findOnDesktop<juce::AlertWindow>() != nullptr; }));
        auto* question = findOnDesktop<juce::AlertWindow>();
        EXPECT_EQ (question->getName(), "Replace preset?");
        probe::savePng (probe::snapshot (*question), "preset-replace-question");
        EXPECT_EQ (file.loadFileAsString(), original) << "nothing is written while the question is open";

        // A second Save while the question is open does nothing.
        press (ui.save);
        // No second chooser opens while the question is showing.
        EXPECT_EQ (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);

        auto* cancel = buttonWithText (*question, "Cancel");
        ASSERT_NE (cancel, nullptr);
        press (*cancel);
        ASSERT_TRUE (dialogClosed());
        EXPECT_EQ (findOnDesktop<juce::AlertWindow>(), nullptr);
        EXPECT_EQ (file.loadFileAsString(), original) << "the file is kept";
        // The status names the file that was kept, whichever name was typed.
        EXPECT_TRUE (ui.status.contains ("not saved")) << ui.status;
        EXPECT_TRUE (ui.status.contains ("take2.zelvox")) << ui.status;
    }

    // The same save again, this time confirmed with Replace, overwrites the file with the -12
    // edit.
    ASSERT_EQ (saveAs ("take2"), "");
    ASSERT_TRUE (probe::pumpUntil ([] { return findOnDesktop<juce::AlertWindow>() != nullptr; }));
    auto* replace = buttonWithText (*findOnDesktop<juce::AlertWindow>(), "Replace");
    ASSERT_NE (replace, nullptr);
    press (*replace);
    ASSERT_TRUE (dialogClosed());
    EXPECT_NE (file.loadFileAsString(), original);
    EXPECT_EQ (ui.status, "Saved take2.zelvox");
}

TEST_F (PresetTest, ClosingTheEditorWithTheQuestionOpenWritesNothing)
{
    // A first save, so that the second one meets an existing file.
    ASSERT_EQ (saveAs ("take3"), "");
    ASSERT_TRUE (dialogClosed());
    const auto file = folder.getChildFile ("take3.zelvox");
    const auto original = file.loadFileAsString();
    setRaw ("comp.threshold", -12.0f);

    ASSERT_EQ (saveAs ("take3"), "");
    ASSERT_TRUE (probe::pumpUntil ([] { return findOnDesktop<juce::AlertWindow>() != nullptr; }));
    // Destroys the editor window while the question is open; the question must go with it and the
    // file must stay as it was.
    window.reset();
    probe::pump (50);
    EXPECT_EQ (findOnDesktop<juce::AlertWindow>(), nullptr);
    EXPECT_EQ (file.loadFileAsString(), original);
}

TEST_F (PresetTest, ClosingTheEditorClosesItsDialog)
{
    // The load dialog is left open when the editor goes; it must not outlive the editor.
    ASSERT_NE (openDialog (ui.load), nullptr);
    window.reset();
    probe::pump (50);
    EXPECT_EQ (findOnDesktop<juce::FileChooserDialogBox>(), nullptr);
}

TEST_F (PresetTest, AFileThatIsNotAPresetChangesNothingAndSaysSo)
{
    // The preset folder may not exist yet, so it is created before a non-preset file is placed in
    // it.
    folder.createDirectory();
    const auto notes = folder.getChildFile ("notes.zelvox");
    // Plain text under the preset extension, not a saved state.
    ASSERT_TRUE (notes.replaceWithText ("these are not settings"));
    setRaw ("comp.threshold", -27.0f);
    const auto before = allValues();

    auto* browser = openDialog (ui.load);
    ASSERT_NE (browser, nullptr);
    confirm (*browser, "notes.zelvox", "Open");
    ASSERT_TRUE (dialogClosed());

    EXPECT_EQ (ui.status, "Preset load failed. Choose a valid, writable preset file.");
    // A failed load leaves every parameter as it was.
    EXPECT_EQ (allValues(), before);

    // Cancelling a dialog changes nothing, and Load opens again afterwards.
    browser = openDialog (ui.load);
    ASSERT_NE (browser, nullptr);
    auto* dialog = findOnDesktop<juce::FileChooserDialogBox>();
    auto* cancel = buttonWithText (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    press (*cancel);
    ASSERT_TRUE (dialogClosed());
    // Cancelling the chooser keeps the previous status message.
    EXPECT_EQ (ui.status, "Preset load failed. Choose a valid, writable preset file.");
    // A new dialog opens, so the cancelled one left no chooser behind.
    EXPECT_NE (openDialog (ui.load), nullptr);
}
