// The live displays repaint only the parts whose content changed: the pitch
// display's rows, the gate header's fields, the rack meters' bars and readouts.
// Whatever a change alters on screen must lie inside what it repaints, or a
// window keeps showing the old value there.

#include "EditorProbe.h"
#include "RepaintRecorder.h"
#include "ShellFixture.h"

#include "ExtendedPages/ExtendedGatePage.h"
#include "ExtendedPages/PitchInstrument.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

namespace
{
struct Step
{
    const char* what;
    std::function<void()> change;
};

// Runs each change and checks that the picture before it, repainted where the
// component asked, is the picture after it.
void expectRepaintsCoverChanges (juce::Component& display, const std::vector<Step>& steps)
{
    // The recorder lives across all steps; clearing it before each change keeps only that change's
    // repaint requests, so a request left over from an earlier step cannot hide a missing one.
    probe::RepaintRecorder repaints (display);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Both snapshots are taken synchronously around the change, so whatever differs between
        // them was drawn by this step alone.
        const auto before = probe::snapshot (display);
        repaints.clear();
        step.change();
        const auto after = probe::snapshot (display);
        // Pixels inside the recorded areas are taken from the after picture and the rest stay as
        // they were before, so any pixel changed outside those areas remains different and is
        // counted here.
        EXPECT_EQ (probe::differingPixels (repaints.applyTo (before, after), after), 0)
            << "changed pixels outside the repainted areas";
    }
}

// Sums width times height over the recorded rectangles; it only needs to be compared against zero
// and a quarter of the display below.
int area (const juce::RectangleList<int>& areas)
{
    int sum = 0;
    for (const auto& r : areas)
        sum += r.getWidth() * r.getHeight();
    return sum;
}

// A quiet NaN feeds the steps that check meters given non-numbers still repaint what they change.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (RepaintArea, PitchDisplayRepaintsEveryRowThatChanged)
{
    PitchInstrument display;
    probe::Window window (display, { 395, 202, 330, 334 });
    // The three arguments are detected pitch, target and confidence, as in the shell's live(); -1
    // marks a missing voice or target in the steps below.
    display.update (60.0f, 60.0f, 0.9f);

    expectRepaintsCoverChanges (display, {
        { "vibrato: cents and needle", [&] { display.update (60.12f, 60.0f, 0.9f); } },
        { "vibrato back through the note", [&] { display.update (59.93f, 60.0f, 0.91f); } },
        { "confidence lights a segment less", [&] { display.update (59.93f, 60.0f, 0.72f); } },
        { "the detected key moves", [&] { display.update (61.2f, 60.0f, 0.72f); } },
        { "new note and target, range moves", [&] { display.update (74.0f, 74.0f, 0.95f); } },
        { "target lost", [&] { display.update (74.0f, -1.0f, 0.95f); } },
        { "voice gone", [&] { display.update (-1.0f, -1.0f, 0.0f); } },
        { "target without a voice", [&] { display.update (-1.0f, 67.0f, 0.0f); } },
        { "voice back, far sharp", [&] { display.update (71.0f, 67.0f, 0.6f); } },
        { "meters not numbers", [&] { display.update (notANumber, notANumber, notANumber); } },
    });

    // A vibrato step touches the cents line and the needle, not the whole display.
    probe::RepaintRecorder repaints (display);
    // Returns to a steady note after the NaN step, so the next update is a small move from a known
    // picture.
    display.update (60.0f, 60.0f, 0.9f);
    repaints.clear();
    display.update (60.08f, 60.0f, 0.9f);
    // Something must be repainted, or the 0.08 move would leave the cents line and needle stale.
    EXPECT_GT (area (repaints.areas()), 0);
    // 330 * 334 / 4 = 27555 pixels, a quarter of the display's bounds given to the window above.
    EXPECT_LT (area (repaints.areas()), 330 * 334 / 4);
}

TEST (RepaintArea, GateHeaderRepaintsEveryFieldThatChanged)
{
    auto processor = probe::makeProcessor();
    ExtendedGatePage page (*processor);
    probe::Window window (page, { 30, 203, 1060, 374 });
    // Fixes the simple layout so the header fields checked below stay in one place throughout.
    page.setAdvanced (false);
    // Writes all five gate meters on the processor, then one tick of the page reads them, so each
    // step is one complete update.
    const auto meters = [&] (float detector, float threshold, float noise, float reduction, bool open)
    {
        processor->meterGateDetector = detector;
        processor->meterGateThreshold = threshold;
        processor->meterGateNoise = noise;
        processor->meterGateReduction = reduction;
        processor->gateOpen = open;
        page.tick();
    };
    // Baseline: detector below threshold, no reduction, gate open, drawn before any step is
    // recorded.
    meters (-45.0f, -40.0f, -70.0f, 0.0f, true);

    expectRepaintsCoverChanges (page, {
        { "detector level", [&] { meters (-38.2f, -40.0f, -70.0f, 0.0f, true); } },
        { "reduction", [&] { meters (-38.2f, -40.0f, -70.0f, 4.5f, true); } },
        { "gate closes", [&] { meters (-52.0f, -40.0f, -70.0f, 12.0f, false); } },
        { "noise floor learnt", [&] { meters (-52.0f, -40.0f, -63.4f, 12.0f, false); } },
        { "threshold moves", [&] { meters (-52.0f, -30.0f, -63.4f, 12.0f, false); } },
        { "everything at once", [&] { meters (-12.0f, -50.0f, -80.0f, 0.0f, true); } },
        { "not numbers", [&] { meters (notANumber, notANumber, notANumber, notANumber, false); } },
    });
}

// The whole editor, its live values set on the processor and taken by one run of
// the Interface's timer.
struct RepaintAreaShell : public ShellFixture
{
    // Pitch, target and confidence default to no voice, no target and zero, so rack-only calls
    // leave the pitch display empty.
    void live (float input, float output, float compression, float deessing, float pitch = -1.0f,
               float target = -1.0f, float confidence = 0.0f)
    {
        processor->meterInput = input;
        processor->meterOutput = output;
        processor->meterComp = compression;
        processor->meterDeEss = deessing;
        processor->meterPitch = pitch;
        processor->meterTarget = target;
        processor->meterConfidence = confidence;
        // One direct timer run takes all seven values at once instead of waiting for the real
        // timer.
        ui.timerCallback();
    }
};

TEST_F (RepaintAreaShell, RackMetersRepaintWhatChanged)
{
    // Page 2 is the compressor page, where the rack meters show alongside the page's own controls.
    show (2);
    live (0.1f, 0.1f, 0.0f, 0.0f);

    expectRepaintsCoverChanges (ui, {
        { "input only", [&] { live (0.35f, 0.1f, 0.0f, 0.0f); } },
        { "output and compression", [&] { live (0.35f, 0.5f, 6.2f, 0.0f); } },
        { "de-essing", [&] { live (0.35f, 0.5f, 6.2f, 3.1f); } },
        { "all four", [&] { live (0.01f, 0.02f, 30.0f, 0.0f); } },
        { "silence", [&] { live (0.0f, 0.0f, 0.0f, 0.0f); } },
    });
}

TEST_F (RepaintAreaShell, TunePageRepaintsWhatChanged)
{
    show (1);
    // Starts the tune page with a voice held on its target, so the first step is a small pitch
    // move.
    live (0.2f, 0.2f, 0.0f, 0.0f, 60.0f, 60.0f, 0.9f);

    expectRepaintsCoverChanges (ui, {
        { "vibrato and level", [&] { live (0.25f, 0.25f, 0.0f, 0.0f, 60.2f, 60.0f, 0.9f); } },
        { "next note", [&] { live (0.3f, 0.3f, 1.5f, 0.0f, 62.1f, 62.0f, 0.95f); } },
        { "breath", [&] { live (0.001f, 0.001f, 0.0f, 0.0f); } },
    });
}
