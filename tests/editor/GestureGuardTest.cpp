/*
 * Tests that GestureGuard opens a parameter's change gesture once, closes whatever it left open
 * when rebound or destroyed, and can record gestures that an attachment already sent. It also
 * tests that Control widgets turn a switch click, a list choice and a wheel move into complete
 * gestures. The fixture builds a processor and counts begins and ends per parameter ID through
 * probe::GestureCounter.
 */
#include "EditorProbe.h"

#include "PluginEditor/Control.h"
#include "PluginEditor/GestureGuard.h"
#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Members initialise in declaration order, so the processor exists before the counter and the two
// parameter pointers are taken from it.
struct GestureFixture : public ::testing::Test
{
    std::unique_ptr<ZelVoxProcessor> processor = probe::makeProcessor();
    probe::GestureCounter gestures { *processor };
    juce::RangedAudioParameter* gain = processor->parameters.getParameter ("outputGain");
    juce::RangedAudioParameter* mix = processor->parameters.getParameter ("mix");
};
} // namespace

TEST_F (GestureFixture, GuardBeginsOnceAndEndsWhatIsOpenWhateverHappensNext)
{
    {
        GestureGuard guard (gain);
        guard.begin();
        guard.begin(); // a second begin while open is no new gesture
        EXPECT_TRUE (guard.isOpen());
        guard.setParameter (mix); // rebinding ends the open gesture first
        EXPECT_EQ (gestures.ends ("outputGain"), 1);
        guard.begin();
    } // goes away mid-gesture
    EXPECT_EQ (gestures.begins ("outputGain"), 1);
    EXPECT_EQ (gestures.begins ("mix"), 1);
    EXPECT_EQ (gestures.ends ("mix"), 1);

    // A guard built without a parameter ignores begin, end and opened, never counts as open and
    // leaves no gesture open on any parameter.
    GestureGuard unbound;
    unbound.begin();
    unbound.end();
    unbound.opened(); // nothing to record without a parameter
    EXPECT_FALSE (unbound.isOpen());
    EXPECT_EQ (gestures.totalOpen(), 0);
}

TEST_F (GestureFixture, GuardRecordsAnAttachmentsGestureWithoutSendingItAgain)
{
    {
        GestureGuard guard (gain);
        guard.opened();        // the attachment began it
        gain->beginChangeGesture();
        guard.closed();        // ... and ended it
        gain->endChangeGesture();
        guard.opened();
        gain->beginChangeGesture();
    } // only this last one is still open: the guard ends it once
    EXPECT_EQ (gestures.begins ("outputGain"), 2);
    EXPECT_EQ (gestures.ends ("outputGain"), 2);
}

TEST_F (GestureFixture, SwitchAndListEditsAreCompleteGestures)
{
    Control toggle (processor->parameters, "comp.enabled", "Enabled", Control::toggle, {}, {});
    Control list (processor->parameters, "comp.knee", "Knee", Control::choice, {}, {});
    probe::Window window (toggle, { 0, 0, 160, 50 });

    probe::click (toggle.button);
    list.combo.setSelectedItemIndex (2, juce::sendNotificationSync); // as the pop-up menu does

    // The list's raw value equals the chosen index, so index 2 reads as 2.0.
    EXPECT_EQ (processor->parameters.getRawParameterValue ("comp.enabled")->load(), 1.0f);
    EXPECT_EQ (processor->parameters.getRawParameterValue ("comp.knee")->load(), 2.0f);
    EXPECT_EQ (gestures.begins ("comp.enabled"), 1);
    EXPECT_EQ (gestures.begins ("comp.knee"), 1);
    EXPECT_EQ (gestures.totalOpen(), 0);
}

TEST_F (GestureFixture, WheelOnADialIsOneGesture)
{
    Control dial (processor->parameters, "mix", "Parallel mix", Control::dial, " %", {});
    probe::Window window (dial, { 0, 0, 140, 150 });

    // A wheel move of -0.5 on the dial must lower the value below 100 inside a single begin and
    // end pair.
    probe::wheel (dial.slider, { 70, 60 }, -0.5f);

    EXPECT_LT (processor->parameters.getRawParameterValue ("mix")->load(), 100.0f);
    EXPECT_EQ (gestures.begins ("mix"), 1);
    EXPECT_EQ (gestures.ends ("mix"), 1);
}
