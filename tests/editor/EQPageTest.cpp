// The equaliser page inside the whole editor: graph, gain bank and band selector
// kept in step, the analyser fed only while the page shows, and gestures that a
// page change or closing the editor must end.

#include "ShellFixture.h"

#include "EQTestAccess.h"

#include <cmath>

namespace
{
struct EQPage : public ShellFixture
{
    // Each test starts on page 8. The tests below show that this is the equaliser page: after it,
    // the graph exists and its timer runs.
    void SetUp() override { show (8); }

    // Bands are counted from zero here, but the selector ids and parameter names count from one.
    // For example, node (4) is the node that selects band 4, which is selector id 5 and the
    // parameters "eq.b5.*".
    juce::Point<float> node (int band) { return ui.eqInstrument->nodePoint (band); }

    juce::StringArray boundIds()
    {
        juce::StringArray names;
        // Gathers each band control's label, in the order of the band controls.
        for (auto& control : ui.eqBandControls)
            names.add (control->label);
        return names;
    }
};
} // namespace

TEST_F (EQPage, NodeClicksKeysAndTheSelectorChooseTheSameBand)
{
    ASSERT_NE (ui.eqInstrument, nullptr);
    EXPECT_TRUE (EQInstrumentTestAccess::timerRunning (*ui.eqInstrument));
    EXPECT_TRUE (processor->eqAnalyzerVisible.load());

    probe::click (*ui.eqInstrument, node (4));
    EXPECT_EQ (ui.eqInstrument->selectedBand(), 4);
    EXPECT_EQ (ui.eqBandSelector.getSelectedId(), 5);
    // Four widgets show the selected band. The checks below find its gain at index 1 and its Q at
    // index 2.
    ASSERT_EQ (ui.eqBandControls.size(), 4u);
    setRaw ("eq.b5.gain", -4.0f);
    probe::pump();
    EXPECT_NEAR (ui.eqBandControls[1]->slider.getValue(), -4.0, 1e-3) << "the band widgets are band 5's";

    // With a synchronous notification the graph follows at once. Selector id 2 is band 1.
    ui.eqBandSelector.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (ui.eqInstrument->selectedBand(), 1);

    // The digit key picks the band by its one-based number. '7' gives selector id 7 and band 6,
    // whose Q then reaches widget 2.
    probe::key (*ui.eqInstrument, juce::KeyPress ('7', {}, '7'));
    EXPECT_EQ (ui.eqBandSelector.getSelectedId(), 7);
    EXPECT_EQ (ui.eqInstrument->selectedBand(), 6);
    setRaw ("eq.b7.q", 3.0f);
    probe::pump();
    EXPECT_NEAR (ui.eqBandControls[2]->slider.getValue(), 3.0, 1e-3);
}

TEST_F (EQPage, LeavingThePageStopsTheGraphAndTheFeed)
{
    // Leaving the page must stop both the graph's timer and the analyser flag the processor reads.
    show (0);
    EXPECT_FALSE (EQInstrumentTestAccess::timerRunning (*ui.eqInstrument));
    EXPECT_FALSE (processor->eqAnalyzerVisible.load());
    show (8);
    EXPECT_TRUE (EQInstrumentTestAccess::timerRunning (*ui.eqInstrument));
}

// The bank follows the band types through the Interface's 20 Hz timer.
TEST_F (EQPage, GainBankDimsWithinATimerTick)
{
    // Fader 2 belongs to band 3, the one whose type changes below. pumpUntil waits on the timer
    // instead of a fixed delay.
    auto& fader = ui.eqGainBank->fader (2);
    setRaw ("eq.b3.type", 3.0f);
    EXPECT_TRUE (probe::pumpUntil ([&fader] { return ! fader.isEnabled(); }));
    // Type 3 must leave the fader disabled and drawn at about a third of full opacity. Type 0
    // brings back full opacity.
    EXPECT_NEAR (fader.getAlpha(), 0.32f, 0.005f);
    setRaw ("eq.b3.type", 0.0f);
    EXPECT_TRUE (probe::pumpUntil ([&fader] { return fader.isEnabled(); }));
    EXPECT_EQ (fader.getAlpha(), 1.0f);
}

TEST_F (EQPage, PageChangeMidDragEndsTheNodesGestures)
{
    probe::GestureCounter gestures (*processor);
    const auto at = node (3);
    probe::mouseDown (*ui.eqInstrument, at);
    probe::mouseDrag (*ui.eqInstrument, at + juce::Point<float> (12.0f, -12.0f));
    // Dragging node 3 opens one gesture each for band 4's frequency and gain.
    ASSERT_EQ (gestures.open ("eq.b4.freq"), 1);
    ASSERT_EQ (gestures.open ("eq.b4.gain"), 1);

    // Changing the page mid-drag must end both gestures. The mouse-up that follows must not end
    // them a second time, so each end count stays at one.
    press (ui.tabs[0]);
    EXPECT_EQ (gestures.totalOpen(), 0);
    probe::mouseUp (*ui.eqInstrument, at + juce::Point<float> (20.0f, -20.0f));
    EXPECT_EQ (gestures.totalOpen(), 0);
    EXPECT_EQ (gestures.ends ("eq.b4.freq"), 1);
    EXPECT_EQ (gestures.ends ("eq.b4.gain"), 1);
}

TEST_F (EQPage, ClosingTheEditorMidDragEndsEveryGesture)
{
    // Runs once for a node drag on the graph and once for a drag on a gain fader, each in a new
    // editor.
    for (bool onFader : { false, true })
    {
        SCOPED_TRACE (onFader ? "gain fader" : "graph node");
        window.reset(); // one editor per processor
        window = std::make_unique<probe::EditorWindow> (*processor);
        // A dynamic_cast to a reference throws std::bad_cast if the editor is of another type.
        auto& content = dynamic_cast<ZelVoxEditor&> (window->editor()).getInterface();
        content.tabs[8].triggerClick();
        probe::pump();
        ASSERT_NE (content.eqInstrument, nullptr);

        probe::GestureCounter gestures (*processor);
        if (onFader)
            probe::drag (content.eqGainBank->fader (4), { 17.0f, 78.0f }, { 17.0f, 50.0f }, 4, {}, false);
        else
            probe::drag (*content.eqInstrument, content.eqInstrument->nodePoint (2),
                         content.eqInstrument->nodePoint (2) + juce::Point<float> (8.0f, 8.0f), 4, {}, false);
        // The drag must leave a gesture open, so that closing the window is what has to end it.
        ASSERT_GT (gestures.totalOpen(), 0);
        window.reset();
        EXPECT_EQ (gestures.totalOpen(), 0);
        EXPECT_FALSE (processor->eqAnalyzerVisible.load());
        // currentModifiers is global in JUCE. Clearing it stops a mouse state from the drag
        // reaching the next pass or test.
        juce::ModifierKeys::currentModifiers = {};
    }
}

// The page with audio running: the graph's own timer takes the frames.
TEST_F (EQPage, PictureOfThePageWithLiveSpectrum)
{
    setRaw ("eq.enabled", 1.0f);
    setRaw ("eq.b2.type", 1.0f);
    setRaw ("eq.b2.gain", -5.0f);
    setRaw ("eq.b5.gain", 7.0f);
    setRaw ("eq.b5.q", 1.4f);
    setRaw ("eq.b7.type", 4.0f); // low pass
    setRaw ("eq.b7.freq", 12000.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (17);
    long n = 0;
    // Ninety-six blocks of 512 samples are 49152 samples, about one second at 48 kHz.
    for (int block = 0; block < 96; ++block)
    {
        for (int i = 0; i < 512; ++i, ++n)
        {
            // A voice-like mix: a 220 Hz tone with harmonics over a little noise.
            float v = 0.02f * (random.nextFloat() - 0.5f);
            for (int h = 1; h <= 8; ++h)
                v += 0.3f / static_cast<float> (h) * std::sin (2.0f * 3.14159265f * 220.0f * static_cast<float> (h * n) / 48000.0f);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        processor->processBlock (buffer, midi);
        // Every fourth block the message loop is pumped, so the graph's timer takes frames while
        // audio keeps arriving.
        if (block % 4 == 3)
            probe::pump (55);
    }
    juce::Component::unfocusAllComponents();
    probe::pump (60);
    probe::savePng (probe::snapshot (ui), "eq-page-live");
}
