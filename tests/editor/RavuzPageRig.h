/*
 * Hosts the assistant page in a probe window over a painted backdrop and gives tests a way to
 * drive it and read it back. RavuzPageTestAccess reaches the page's private members directly: it
 * shows plans, runs the timer, moves the request's start time back and reads widgets and
 * conversation memory. RavuzPageRig owns the processor, the backdrop, the page and the window, and
 * builds them in that order, because the page is made from the processor and the window wraps the
 * backdrop. Each input helper pumps the message loop afterwards, so posted callbacks have run
 * before a test asserts. A lookup by an unknown ID or of the wrong type records a test failure
 * instead of crashing at once.
 */
#pragma once

// The assistant page alone in a probe window at its design size (1060 x 374),
// with the few private hooks its tests need: showing a plan as a reply would,
// ticking the result timer, moving the request's start back in time, and
// reading the conversation memory.

#include "EditorProbe.h"

#include "PluginEditor/EditorStyle.h"
#include "PluginProcessor/PluginProcessor.h"
#include "RavuzPage/RavuzPage.h"

#include <gtest/gtest.h>

#include <memory>

struct RavuzPageTestAccess
{
    static void showPlan (RavuzPage& page, zel::RavuzPlan plan) { page.showPlan (std::move (plan)); }
    static void ask (RavuzPage& page) { page.ask(); }
    static void setBusy (RavuzPage& page, bool busy) { page.setBusy (busy); }
    // Runs the timer callback once, synchronously, so a test can step the page's periodic work
    // without waiting for the real timer.
    static void tick (RavuzPage& page) { page.timerCallback(); }
    // Subtracting from the recorded start makes the request look that many milliseconds older, so
    // the next timer tick measures a longer elapsed time and the test needs no sleep.
    static void rewindRequest (RavuzPage& page, double milliseconds) { page.requestStarted -= milliseconds; }
    static bool serviceBusy (const RavuzPage& page) { return page.service.isBusy(); }
    static bool serviceHoldsKey (const RavuzPage& page) { return page.service.holdsKey(); }
    static const juce::String& context (const RavuzPage& page) { return page.context; }
    static const zel::RavuzPlan& pending (const RavuzPage& page) { return page.pending; }
    // Plants an arbitrary snapshot and enables Undo, matching the page's state after Apply, so
    // Undo can be tested with entries Apply would never record, such as unknown IDs.
    static void setUndo (RavuzPage& page, std::vector<zel::RavuzChange> snapshot)
    {
        page.undo = std::move (snapshot);
        page.undoButton.setEnabled (true);
    }
    // The index is cast and used as it is, so callers must stay within the page's link count.
    static LauncherLink& link (RavuzPage& page, int index) { return page.links[static_cast<size_t> (index)]; }
    static LauncherLink& keyLink (RavuzPage& page) { return page.getKey; }
    static juce::Label& status (RavuzPage& page) { return page.status; }
    static juce::Label& privacy (RavuzPage& page) { return page.privacy; }
    static juce::Label& setupNote (RavuzPage& page) { return page.setupNote; }
    static juce::ComboBox& mode (RavuzPage& page) { return page.mode; }
    static juce::ComboBox& provider (RavuzPage& page) { return page.provider; }
    static juce::ToggleButton& research (RavuzPage& page) { return page.research; }
    static juce::TextButton& cancel (RavuzPage& page) { return page.cancelButton; }
    static int launchersRunning (const RavuzPage& page) { return page.launcher.running(); }
};

namespace zeltest
{

class RavuzPageRig
{
public:
    using Access = RavuzPageTestAccess;

    // processor_ is built by its default member initializer before this body runs, because it is
    // declared first, and the page needs it. The backdrop already has its 1060 x 374 size, so the
    // page fills exactly that area and the window is made around the same bounds. The final pump
    // lets posted layout and change messages settle before the first test line.
    RavuzPageRig()
    {
        page_ = std::make_unique<RavuzPage> (*processor_);
        backdrop_.addAndMakeVisible (*page_);
        page_->setBounds (backdrop_.getLocalBounds());
        window_ = std::make_unique<probe::Window> (backdrop_, backdrop_.getBounds());
        probe::pump();
    }

    ~RavuzPageRig() { closePage(); }

    // The editor going away: the page's destructor runs (and waits for its worker).
    void closePage()
    {
        // The window goes first, so the page is destroyed after it has left the screen. After
        // this, page() and every accessor that uses page_ dereference null, so a test must not
        // touch the page again.
        window_.reset();
        page_.reset();
    }

    ZelVoxProcessor& processor() { return *processor_; }
    RavuzPage& page() { return *page_; }

    // On an unknown ID this records a non-fatal failure and hands back the page itself, so the
    // test keeps running and the later checks on that reference show what went wrong.
    juce::Component& component (const juce::String& id)
    {
        auto* found = probe::findById (*page_, id);
        if (found == nullptr)
        {
            ADD_FAILURE() << "no component " << id;
            return *page_;
        }
        return *found;
    }

    juce::TextEditor& editor (const juce::String& id) { return as<juce::TextEditor> (id); }
    juce::Button& button (const juce::String& id) { return as<juce::Button> (id); }
    juce::ComboBox& mode() { return Access::mode (*page_); }
    juce::ComboBox& provider() { return Access::provider (*page_); }
    juce::ToggleButton& research() { return Access::research (*page_); }
    juce::TextButton& cancel() { return Access::cancel (*page_); }
    juce::Label& status() { return Access::status (*page_); }
    juce::Label& privacy() { return Access::privacy (*page_); }
    juce::Label& setupNote() { return Access::setupNote (*page_); }
    LauncherLink& link (int index) { return Access::link (*page_, index); }
    LauncherLink& keyLink() { return Access::keyLink (*page_); }

    juce::String statusText() { return status().getText(); }
    juce::String privacyText() { return privacy().getText(); }
    juce::String detailsText() { return editor ("ravuz.details").getText(); }
    const juce::String& context() const { return Access::context (*page_); }
    bool busy() const { return Access::serviceBusy (*page_); }

    // Input as the user gives it, through the window.
    void click (juce::Component& target)
    {
        probe::click (target);
        probe::pump();
    }

    // Replaces the text as typing would: the box's input limits apply and its
    // change callback runs.
    void type (juce::TextEditor& box, const juce::String& text)
    {
        // Clearing first makes the insertion replace the old text rather than add to it.
        // TextEditor posts its text-change message, so the pump delivers it before the helper
        // returns.
        box.clear();
        box.insertTextAtCaret (text);
        probe::pump();
    }

    // The setup view, from either view.
    void openSetup()
    {
        // The key box is shown only in the setup view, so its visibility tells which view is open,
        // and the connection button is clicked only from the main view.
        if (! probe::showing (*page_, component ("ravuz.key")))
            click (button ("ravuz.connection"));
    }

    void selectMode (int id) { select (mode(), id); }
    void selectProvider (int id) { select (provider(), id); }

    // The prompt box and Ask live in the main view, so a caller must have left the setup view
    // first, for example with Continue offline.
    void askOffline (const juce::String& description)
    {
        type (editor ("ravuz.prompt"), description);
        click (button ("ravuz.ask"));
    }

    void showPlan (const zel::RavuzPlan& plan)
    {
        Access::showPlan (*page_, plan);
        probe::pump();
    }

    void setBusy (bool busy) { Access::setBusy (*page_, busy); }
    void setUndo (std::vector<zel::RavuzChange> snapshot) { Access::setUndo (*page_, std::move (snapshot)); }

    // A missing ID records a failure and yields 0 so that loops over many IDs keep checking the
    // rest.
    float raw (const juce::String& id)
    {
        const auto* value = processor_->parameters.getRawParameterValue (id);
        EXPECT_NE (value, nullptr) << id;
        return value != nullptr ? value->load() : 0.0f;
    }

    // The value is given in the parameter's own units and converted to the normalised 0..1 range.
    // The begin and end gesture calls wrap the change the way a host edit would, so gesture
    // counters see one pair per call. ASSERT_NE returns from this function on failure and the test
    // goes on.
    void setRaw (const juce::String& id, float value)
    {
        auto* parameter = processor_->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        parameter->endChangeGesture();
    }

    // The counter only sees gestures made after it is created, so tests make a new one to start
    // again from zero.
    std::unique_ptr<probe::GestureCounter> countGestures()
    {
        return std::make_unique<probe::GestureCounter> (*processor_);
    }

    // The image is taken from the backdrop, so it includes the chassis fill behind the page.
    juce::File snapshot (const juce::String& name) { return probe::savePng (probe::snapshot (backdrop_), name); }

private:
    // A reference must be returned, so a type mismatch can only record the failure and throw.
    // Google Test reports the exception and ends that test.
    template <typename Type>
    Type& as (const juce::String& id)
    {
        if (auto* typed = dynamic_cast<Type*> (&component (id)))
            return *typed;
        ADD_FAILURE() << id << " has another type";
        throw std::runtime_error ("wrong component type");
    }

    // A list choice as the user makes it: the change callback runs at once.
    void select (juce::ComboBox& box, int id)
    {
        // The check guards against choosing what a user could not reach at the moment, but the
        // selection is still made when it fails, so later checks still run.
        EXPECT_TRUE (box.isEnabled() && box.isShowing()) << box.getName() << " cannot be chosen now";
        // A synchronous notification runs the box's change callback before setSelectedId returns,
        // rather than posting it.
        box.setSelectedId (id, juce::sendNotificationSync);
        probe::pump();
    }

    // The page fills nothing itself; in the editor it sits on the chassis colour.
    struct Backdrop : juce::Component
    {
        Backdrop() { setBounds (0, 0, 1060, 374); }
        void paint (juce::Graphics& g) override { g.fillAll (zel_style::chassis); }
    };

    // Declared before page_ and window_, so it is built first and destroyed last, after the page
    // that refers to it.
    std::unique_ptr<ZelVoxProcessor> processor_ = probe::makeProcessor();
    Backdrop backdrop_;
    std::unique_ptr<RavuzPage> page_;
    std::unique_ptr<probe::Window> window_;
};

} // namespace zeltest
