/*
 * Drives the whole editor through the shell fixture. The tune page's pitch display must mirror the
 * processor's meter fields as the message loop runs, and must read non-numeric meters as silence.
 * Once another page is shown, it stops updating.
 */
#include "ShellFixture.h"

#include <limits>

using PitchInEditor = ShellFixture;

TEST_F (PitchInEditor, DisplayFollowsTheMetersOnTheTunePage)
{
    show (1);
    ASSERT_TRUE (shows (ui.instrument));

    // 60.37 against a 60.0 target reads +37 cents, and confidence 0.9 lights 9 of the 10 segments.
    processor->meterPitch = 60.37f;
    processor->meterTarget = 60.0f;
    processor->meterConfidence = 0.9f;
    ASSERT_TRUE (probe::pumpUntil ([&] { return ui.instrument.view().note == "C4"; }));
    EXPECT_EQ (ui.instrument.view().cents, "+37 ct");
    EXPECT_EQ (ui.instrument.view().targetLine, "Target  C4");
    EXPECT_EQ (ui.instrument.view().litSegments, 9);
    probe::pump (100);
    probe::savePng (probe::snapshot (ui), "editor-tune-page");

    // Meters that are not numbers read as "no voice" and no confidence.
    processor->meterPitch = std::numeric_limits<float>::quiet_NaN();
    processor->meterConfidence = std::numeric_limits<float>::infinity();
    ASSERT_TRUE (probe::pumpUntil ([&] { return ui.instrument.view().note == "--"; }));
    EXPECT_EQ (ui.instrument.view().cents, "AWAITING VOICE");
    EXPECT_EQ (ui.instrument.view().litSegments, 0);
    EXPECT_EQ (ui.instrument.getDescription(), "No voiced input");

    // Off the tune page the display keeps what it last showed.
    show (2);
    processor->meterPitch = 64.0f;
    // If updates still reached the display, 64.0 would name E4 after these 150 ms of pumping.
    probe::pump (150);
    EXPECT_EQ (ui.instrument.view().note, "--");
}
