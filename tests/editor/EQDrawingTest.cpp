// What the equaliser graph draws: the live spectrum of audio run through the
// processor, the shading above Nyquist and the nominal curve, checked in pictures.

#include <gtest/gtest.h>

#include "EQTestAccess.h"
#include "EditorProbe.h"
#include "PluginEditor/EditorStyle.h"
#include "PluginProcessor/PluginProcessor.h"

#include <cmath>
#include <functional>

namespace
{
// Drives a real processor with generated audio and checks what the equaliser graph shows, both
// through test-access readings and through pixels of snapshots. prepare builds the processor,
// graph and window at a given rate and must run before any feed. feed pushes stereo host blocks
// through processBlock, and position keeps the signal continuous across calls. feedFrames pairs
// each 2048-sample frame with one graph tick. The helpers below map between the graph's 512-point
// log frequency grid, its plot coordinates and decibels, so expectations are computed rather than
// written as bare numbers.
constexpr double pi = 3.14159265358979323846;

// Point j of 512 spaced evenly in log frequency over three decades: j 0 is 20 Hz and j 511 is 20
// kHz.
double gridFrequency (int j) { return 20.0 * std::pow (1000.0, j / 511.0); }
// Inverse of gridFrequency, rounded to the nearest point: 1000 Hz gives 511 × log(50)/log(1000) ≈
// 289.4, so point 289.
int gridPoint (double hz) { return static_cast<int> (std::lround (511.0 * std::log (hz / 20.0) / std::log (1000.0))); }
// Plot x for a frequency: 20 Hz at 28 and 20 kHz at 762, so 734 units span three decades.
float plotX (double hz) { return 28.0f + 734.0f * static_cast<float> (std::log (hz / 20.0) / std::log (1000.0)); }
// Plot y for a curve gain: 0 dB sits mid-plot at 114, +18 dB at the top (17) and -18 dB at the
// bottom (211).
float plotY (float db) { return 17.0f + 194.0f * (0.5f - db / 36.0f); }

class EQDrawing : public ::testing::Test
{
protected:
    // Each call replaces the processor, graph and window, so a test may call it a second time to
    // change the rate.
    void prepare (double rate)
    {
        processor = probe::makeProcessor (false);
        processor->setRateAndBufferSizeDetails (rate, 512);
        processor->prepareToPlay (rate, 512);
        graph = std::make_unique<EQInstrument> (*processor);
        graph->setBounds (0, 0, 790, 235);
        window = std::make_unique<probe::Window> (*graph, juce::Rectangle<int> { 0, 0, 790, 235 });
    }

    void TearDown() override
    {
        window.reset();
        graph.reset();
    }

    // Runs `samples` of a signal through the processor in host blocks of 512.
    void feed (const std::function<float (long)>& signal, int samples)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // The count is rounded up to whole blocks: 1000 samples would still send two blocks of
        // 512.
        for (int done = 0; done < samples; done += 512)
        {
            // Both channels get the same sample, indexed from the running position, so a tone
            // keeps its phase across blocks and across calls.
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, signal (position + i)), buffer.setSample (1, i, signal (position + i));
            position += 512;
            processor->processBlock (buffer, midi);
        }
    }

    // One frame's worth of audio, then one tick of the graph (which takes the frame).
    void feedFrames (const std::function<float (long)>& signal, int frames)
    {
        for (int f = 0; f < frames; ++f)
        {
            feed (signal, 2048);
            EQInstrumentTestAccess::tick (*graph);
        }
    }

    // Scans all 512 grid points; on a tie the lowest point wins, since only a strictly louder
    // reading replaces best.
    int loudestInputPoint() const
    {
        int best = 0;
        for (int j = 1; j < 512; ++j)
            if (EQInstrumentTestAccess::inputDb (*graph, j) > EQInstrumentTestAccess::inputDb (*graph, best))
                best = j;
        return best;
    }

    float loudestInputDb() const { return EQInstrumentTestAccess::inputDb (*graph, loudestInputPoint()); }

    std::unique_ptr<ZelVoxProcessor> processor;
    std::unique_ptr<EQInstrument> graph;
    std::unique_ptr<probe::Window> window;
    long position = 0;

    // A 1 kHz sine at amplitude 0.5, about -6 dBFS, always timed for 48 kHz whatever rate prepare
    // was given.
    static float sine1k (long n) { return 0.5f * static_cast<float> (std::sin (2.0 * pi * 1000.0 * n / 48000.0)); }
    static float silence (long) { return 0.0f; }
};

// How much a pixel differs from the dark grid behind the spectrum, in green.
int greenAbove (const juce::Image& image, int x, int y, const juce::Image& reference)
{
    // Positive where the picture is greener than the reference; both images must be the same size
    // for the coordinates to match.
    return probe::pixel (image, x, y).getGreen() - probe::pixel (reference, x, y).getGreen();
}
} // namespace

TEST_F (EQDrawing, SineShowsSpectrumColumnsAroundItsFrequencyThatFadeWhenTheFeedStops)
{
    prepare (48000.0);
    processor->eqAnalyzerVisible = true;
    graph->setActive (true);
    // This picture, taken before any audio, is the reference that greenAbove subtracts.
    const auto empty = probe::snapshot (*graph);

    // Sixteen frames of 2048 samples, 32768 samples or about 0.68 s at 48 kHz.
    feedFrames (sine1k, 16);
    const int peak = loudestInputPoint();
    // Near 1 kHz neighbouring grid points are about 13.6 Hz apart, so the 80 Hz tolerance allows
    // the peak to land about six points off.
    EXPECT_NEAR (gridFrequency (peak), 1000.0, 80.0);
    EXPECT_GT (loudestInputDb(), -12.0f);
    // 100 Hz and 10 kHz lie a decade either side of the tone; both must sit far below it.
    EXPECT_LT (EQInstrumentTestAccess::inputDb (*graph, gridPoint (100.0)), -60.0f);
    EXPECT_LT (EQInstrumentTestAccess::inputDb (*graph, gridPoint (10000.0)), -60.0f);
    EXPECT_NEAR (EQInstrumentTestAccess::outputDb (*graph, peak), loudestInputDb(), 1.0f); // equaliser off
    EXPECT_EQ (EQInstrumentTestAccess::spectrumAlpha (*graph), 1.0f);

    const auto live = probe::snapshot (*graph);
    probe::savePng (live, "eq-graph-spectrum-live");
    // The spectrum's scale runs from 0 dBFS at the top (17) to -90 at the bottom (211), so -30
    // dBFS is a third of the way down: 17 + 64.7 ≈ row 82.
    const int row = juce::roundToInt (17.0f + 194.0f * 30.0f / 90.0f); // -30 dBFS
    // One unit right of the peak's column the fill must be clearly greener than the empty grid; at
    // 100 Hz it must barely differ.
    EXPECT_GT (greenAbove (live, juce::roundToInt (plotX (gridFrequency (peak))) + 1, row, empty), 25);
    EXPECT_LT (std::abs (greenAbove (live, juce::roundToInt (plotX (100.0)) + 1, row, empty)), 3);

    // The feed stops: after 180 ms without a frame the columns fall and the fill fades to 0.2.
    EQInstrumentTestAccess::ageLastFrame (*graph, 200.0);
    // Each tick may only keep or lower the alpha, so the fade never brightens back.
    float lastAlpha = 1.0f;
    for (int tick = 0; tick < 12; ++tick)
    {
        EQInstrumentTestAccess::tick (*graph);
        EXPECT_LE (EQInstrumentTestAccess::spectrumAlpha (*graph), lastAlpha);
        lastAlpha = EQInstrumentTestAccess::spectrumAlpha (*graph);
    }
    // FLOAT_EQ requires the alpha to reach its floor exactly within the twelve ticks, not merely
    // approach it.
    EXPECT_FLOAT_EQ (lastAlpha, 0.2f);
    // The columns fall close to the -90 dB floor as well.
    EXPECT_LT (EQInstrumentTestAccess::inputDb (*graph, peak), -75.0f);
    const auto faded = probe::snapshot (*graph);
    probe::savePng (faded, "eq-graph-spectrum-faded");
    EXPECT_LT (greenAbove (faded, juce::roundToInt (plotX (gridFrequency (peak))) + 1, row, empty), 3);

    // Silent frames fade it the same way.
    feedFrames (sine1k, 6);
    // ASSERT stops the test if six tone frames did not restore full alpha, since the fade checks
    // below would then prove nothing.
    ASSERT_EQ (EQInstrumentTestAccess::spectrumAlpha (*graph), 1.0f);
    feedFrames (silence, 3); // the chain's latency still holds the tone
    feedFrames (silence, 12);
    EXPECT_FLOAT_EQ (EQInstrumentTestAccess::spectrumAlpha (*graph), 0.2f);
    EXPECT_LT (loudestInputDb(), -75.0f);
}

// What was analysed before the page was hidden never shows as live when it comes
// back: a waiting frame is dropped and the next frame holds only new audio.
TEST_F (EQDrawing, NoStaleSpectrumAfterThePageComesBack)
{
    prepare (48000.0);
    processor->eqAnalyzerVisible = true;
    graph->setActive (true);
    feedFrames (sine1k, 12);
    ASSERT_GT (loudestInputDb(), -12.0f);

    // No tick follows, so the graph has not taken this frame.
    feed (sine1k, 2048); // a tone frame waits in the mailbox
    feed (sine1k, 1024); // and half a frame is staged
    graph->setActive (false);
    processor->eqAnalyzerVisible = false;
    // Sixteen blocks of silence, 8192 samples, while the analyser is off.
    feed (silence, 8192); // hidden: the chain empties, nothing is analysed

    processor->eqAnalyzerVisible = true;
    graph->setActive (true);
    // The loudest point reading -90, the floor, means every point is at the floor, so nothing from
    // before hiding survived reactivation.
    EXPECT_EQ (loudestInputDb(), -90.0f) << "the frame from before hiding was drawn";
    // With no live frame the fill starts at its faded level.
    EXPECT_FLOAT_EQ (EQInstrumentTestAccess::spectrumAlpha (*graph), 0.2f);
    probe::savePng (probe::snapshot (*graph), "eq-graph-reactivated");

    // One silent frame: the 1024 staged tone samples must not have been kept to fill it.
    feedFrames (silence, 1);
    EXPECT_EQ (loudestInputDb(), -90.0f) << "the first new frame held audio from before hiding";

    // Live tone still reaches the graph afterwards.
    feedFrames (sine1k, 8);
    EXPECT_GT (loudestInputDb(), -12.0f);
}

TEST_F (EQDrawing, AtThirtyTwoKilohertzTheRegionAboveNyquistIsShaded)
{
    prepare (48000.0);
    // One tick lets the graph read the rate before its bounds are checked.
    EQInstrumentTestAccess::tick (*graph);
    // At 48 kHz Nyquist is 24 kHz, above the grid's top, so the response spans the whole width to
    // 20 kHz.
    EXPECT_NEAR (EQInstrumentTestAccess::responseBounds (*graph).getRight(), plotX (20000.0), 0.01f);
    const auto full = probe::snapshot (*graph);
    probe::savePng (full, "eq-graph-48k");

    // The second prepare replaces processor, graph and window; full stays behind as the 48 kHz
    // reference picture.
    prepare (32000.0);
    EQInstrumentTestAccess::tick (*graph);
    EXPECT_EQ (EQInstrumentTestAccess::sampleRate (*graph), 32000.0);
    int last = 0;
    // Finds the last grid point below Nyquist: point 494 is about 15.9 kHz and 495 about 16.1 kHz,
    // so last ends at 494.
    while (gridFrequency (last + 1) < 16000.0)
        ++last;
    EXPECT_NEAR (EQInstrumentTestAccess::responseBounds (*graph).getRight(), plotX (gridFrequency (last)), 0.01f);
    const auto shaded = probe::snapshot (*graph);
    probe::savePng (shaded, "eq-graph-32k");

    // Black at 0.25 over the grid above 16 kHz; unchanged below.
    const int row = 60, above = juce::roundToInt (plotX (18000.0)), below = juce::roundToInt (plotX (5000.0)) - 10;
    const auto before = probe::pixel (full, above, row), after = probe::pixel (shaded, above, row);
    // Black at alpha 0.25 keeps 0.75 of each channel; the 1.5 tolerance allows for rounding to
    // 8-bit values.
    EXPECT_NEAR (after.getGreen(), 0.75f * before.getGreen(), 1.5f) << probe::describe (before) << probe::describe (after);
    // Below Nyquist both rates must draw the same pixel within 1 per channel.
    EXPECT_TRUE (probe::near (probe::pixel (shaded, below, row), probe::pixel (full, below, row), 1));
}

// The white curve passes where magnitudeAt puts the response, between the nodes.
TEST_F (EQDrawing, DrawnCurveAgreesWithMagnitudeAt)
{
    prepare (48000.0);
    // Converts a value in real units to normalised form and sends it through the host path.
    const auto set = [this] (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    set ("eq.enabled", 1.0f);
    set ("eq.b2.type", 1.0f); // low shelf
    set ("eq.b2.gain", -6.0f);
    set ("eq.b4.freq", 1000.0f);
    set ("eq.b4.gain", 12.0f);
    set ("eq.b4.q", 1.0f);
    set ("eq.b6.gain", -9.0f);
    set ("eq.b6.q", 2.0f);
    EQInstrumentTestAccess::tick (*graph);

    // The expected curve is computed from the values the parameters now hold, for all seven bands,
    // so bands left untouched use the same defaults the graph draws.
    zel::EqParameters settings;
    for (size_t b = 0; b < 7; ++b)
    {
        const juce::String prefix = "eq.b" + juce::String (static_cast<int> (b) + 1) + ".";
        settings.band[b].frequencyHz = processor->parameters.getRawParameterValue (prefix + "freq")->load();
        settings.band[b].gainDb = processor->parameters.getRawParameterValue (prefix + "gain")->load();
        settings.band[b].q = processor->parameters.getRawParameterValue (prefix + "q")->load();
        settings.band[b].type = static_cast<int> (processor->parameters.getRawParameterValue (prefix + "type")->load());
    }

    // Drawn at twice scale, so every plot coordinate doubles in the image.
    const auto picture = probe::snapshot (*graph, 2.0f);
    probe::savePng (picture, "eq-graph-curve");
    // None of these is a band's frequency here, so each column crosses the curve away from a node.
    for (double f : { 130.0, 320.0, 700.0, 1500.0, 2200.0, 4500.0, 10000.0 })
    {
        const float db = 20.0f * std::log10 (zel::ZelEQ::magnitudeAt (settings, 48000.0, f));
        const int column = juce::roundToInt (2.0f * plotX (f));
        float rows = 0.0f, count = 0.0f;
        // Scans only the plot's rows, 17 to 211 doubled, so nothing outside the plot is counted.
        for (int y = 2 * 17; y < 2 * 211; ++y)
        {
            const auto c = probe::pixel (picture, column, y);
            // Near-white pixels are taken as the curve; their mean row, halved, is where the curve
            // crosses this column.
            if (c.getRed() > 190 && c.getGreen() > 190 && c.getBlue() > 190)
                rows += static_cast<float> (y), count += 1.0f;
        }
        // A column with no near-white pixel stops the test, since the mean below would divide by
        // zero.
        ASSERT_GT (count, 0.0f) << f;
        EXPECT_NEAR (rows / count / 2.0f, plotY (db), 1.0f) << f << " Hz, " << db << " dB";
    }
}
