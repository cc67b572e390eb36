// The equaliser graph in its own window: node positions, the edits a person makes
// with the mouse, the wheel and the keys, with the gestures each one sends.

#include <gtest/gtest.h>

#include "EQTestAccess.h"
#include "EditorProbe.h"
#include "PluginEditor/EditorStyle.h"
#include "PluginProcessor/PluginProcessor.h"

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// Builds an EQInstrument over a default processor in a 790 × 235 window, drives it with clicks,
// drags, wheel turns and key presses, then reads back the parameters and the gestures a
// probe::GestureCounter saw. Parameters arrive through the host path by set or setRaw, and refresh
// must follow before the graph's nodes reflect them, as its timer would. Expected values come from
// the same plot mapping the graph uses: 734 units across three decades, 194 units down 36 dB. The
// table of edit cases resets every band before each row, so rows cannot affect one another.
constexpr float notch = 50.0f / 256.0f; // one X11 wheel notch as the framework reports it
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Bands count from 0 here and from 1 in ids: band 3 gives eq.b4.freq.
juce::String bandId (int band, const char* what) { return "eq.b" + juce::String (band + 1) + "." + what; }

class EQGraph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The processor comes from its member initialiser, so it outlives the graph.
        graph = std::make_unique<EQInstrument> (*processor);
        graph->setBounds (0, 0, 790, 235);
        window = std::make_unique<probe::Window> (*graph, juce::Rectangle<int> { 0, 0, 790, 235 });
        probe::pump();
    }

    void TearDown() override
    {
        window.reset();
        graph.reset();
    }

    void set (const juce::String& id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        // On an unknown id ASSERT returns from this helper only; the calling test carries on.
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void setRaw (const juce::String& id, float normalised)
    {
        // Takes a normalised value as it is, with no conversion, so NaN and infinity reach the
        // parameter.
        processor->parameters.getParameter (id)->setValueNotifyingHost (normalised);
    }

    float get (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }

    // Lets the graph read the parameters, as its timer does.
    void refresh() { EQInstrumentTestAccess::tick (*graph); }

    std::unique_ptr<ZelVoxProcessor> processor = probe::makeProcessor();
    std::unique_ptr<EQInstrument> graph;
    std::unique_ptr<probe::Window> window;
};

// Float versions of the graph's plot mapping: 20 Hz at x 28 and 20 kHz at 762; 0 dB at y 114, +18
// dB at 17 and -18 dB at 211.
float plotX (float hz) { return 28.0f + 734.0f * std::log (hz / 20.0f) / std::log (1000.0f); }
float plotY (float db) { return 17.0f + 194.0f * (0.5f - db / 36.0f); }
} // namespace

TEST_F (EQGraph, DefaultNodesSitOnTheZeroLineAtTheirFrequencies)
{
    // Reads the default parameters, equaliser off, before the bypassed picture is taken.
    refresh();
    const float frequencies[] = { 80.0f, 200.0f, 500.0f, 1200.0f, 3000.0f, 7000.0f, 14000.0f };
    const auto bypassed = probe::snapshot (*graph);
    probe::savePng (bypassed, "eq-graph-default");
    set ("eq.enabled", 1.0f);
    refresh();
    const auto active = probe::snapshot (*graph);

    for (int b = 0; b < 7; ++b)
    {
        SCOPED_TRACE (b);
        const auto node = graph->nodePoint (b);
        EXPECT_NEAR (node.x, plotX (frequencies[b]), 0.01f);
        EXPECT_NEAR (node.y, plotY (0.0f), 0.01f);
        // The disc in the band's colour beside its label (off the curve), dimmed
        // while the equaliser is off (its parameter's default).
        const int x = juce::roundToInt (node.x) + 6, y = juce::roundToInt (node.y) + 4;
        const auto colour = zel_style::eqBandColours[static_cast<size_t> (b)];
        EXPECT_TRUE (probe::near (probe::pixel (active, x, y), colour, 24)) << probe::describe (probe::pixel (active, x, y));
        // Bypassed, the same pixel must fall below 0.7 of the colour's brightness.
        EXPECT_LT (probe::pixel (bypassed, x, y).getBrightness(), 0.7f * colour.getBrightness());
    }
    // Band 0 starts selected.
    EXPECT_EQ (graph->selectedBand(), 0);
}

// One row: set the band up, act, then the band's values and the gestures sent.
struct EditCase
{
    const char* what;
    int band;                 // the band set up and checked
    float frequency, gain, q; // set up before acting
    std::function<void (EQInstrument&, juce::Point<float> node)> act;
    int selected;             // selected band afterwards
    float expectFrequency, expectGain, expectQ;
    // Allowed error on the frequency only; 0 demands the exact value.
    float frequencyTolerance;
    int frequencyGestures, gainGestures, qGestures; // begin/end pairs on the band
    int frequencyChanges = -1, gainChanges = -1;     // value writes; -1: not checked
};

TEST_F (EQGraph, EditsMoveOnlyWhatThePointerOrKeyMovesInsideBalancedGestures)
{
    using juce::KeyPress;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    // Each act receives the node's position, so every drag starts at the node.
    const auto dragBy = [] (float dx, float dy, juce::ModifierKeys mods = {})
    {
        return [=] (EQInstrument& g, juce::Point<float> node) { probe::drag (g, node, node + juce::Point<float> (dx, dy), 8, mods); };
    };
    const auto press = [] (KeyPress key) { return [=] (EQInstrument& g, juce::Point<float>) { probe::key (g, key); }; };
    const auto wheelAt = [] (juce::Point<float> offset, float dy, juce::ModifierKeys mods = {})
    {
        return [=] (EQInstrument& g, juce::Point<float> node)
        {
            // Without Shift the probe's wheel is enough.
            if (! mods.isShiftDown())
                return probe::wheel (g, node + offset, dy);

            // The probe's wheel carries no modifiers: hand the graph the event itself.
            const auto at = node + offset;
            const auto now = juce::Time::getCurrentTime();
            // A mouse event at the point with Shift held, handed straight to mouseWheelMove.
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, &g, &g, now, at, now, 0, false);
            juce::MouseWheelDetails details {};
            details.deltaY = dy;
            g.mouseWheelMove (event, details);
        };
    };
    // Fifty units right moves 50/734 of three decades: 1200 × 1000^(50/734) ≈ 1200 × 1.60 ≈ 1921
    // Hz.
    const float across50 = 1200.0f * std::pow (1000.0f, 50.0f / 734.0f);
    // With Shift the same 50 units count as 7.5, 0.15 of them: about 1200 × 1.073 ≈ 1288 Hz.
    const float fineAcross50 = 1200.0f * std::pow (1000.0f, 7.5f / 734.0f);

    // Worked rows: 48.5 units up is 48.5 × 36/194 = 9.0 dB; 9.7 units down from +24 gives 24 − 1.8
    // = 22.2, moving from the stored value, not from the top edge; one plain notch multiplies Q by
    // 2^0.39 ≈ 1.31, taking 0.7071 to 0.927; a semitone up from 1200 Hz is 1271 and a tenth of one
    // 1207; from 50 Hz a tenth is only 0.29 Hz, yet exactly 51 is expected; 105 units below the
    // node at y 114 is 219, past the plot's bottom at 211.
    const EditCase cases[] = {
        { "click 19.9 units right of a node selects it and opens and closes a drag", 3, 1200, 0, 0.7071f,
          [] (EQInstrument& g, juce::Point<float> n) { probe::click (g, n + juce::Point<float> (19.9f, 0.0f)); },
          3, 1200, 0, 0.7071f, 0.0f, 1, 1, 0, 0, 0 },
        { "click exactly 20 units from a node selects nothing", 3, 1200, 0, 0.7071f,
          [] (EQInstrument& g, juce::Point<float> n) { probe::click (g, n + juce::Point<float> (0.0f, -20.0f)); },
          0, 1200, 0, 0.7071f, 0.0f, 0, 0, 0 },
        { "horizontal drag moves the frequency only", 3, 1200, 0, 0.7071f, dragBy (50, 0),
          3, across50, 0, 0.7071f, 0.51f, 1, 1, 0, -1, 0 },
        { "vertical drag moves the gain only", 3, 1200, 0, 0.7071f, dragBy (0, -48.5f),
          3, 1200, 9.0f, 0.7071f, 0.0f, 1, 1, 0, 0, -1 },
        { "horizontal drag keeps a gain beyond the graph", 3, 1200, 24, 0.7071f, dragBy (50, 0),
          3, across50, 24, 0.7071f, 0.51f, 1, 1, 0, -1, 0 },
        { "Shift drag keeps a gain beyond the graph and moves 0.15 as far", 3, 1200, 24, 0.7071f, dragBy (50, 0, shift),
          3, fineAcross50, 24, 0.7071f, 0.51f, 1, 1, 0, -1, 0 },
        { "vertical drag from beyond the graph moves from the value", 3, 1200, 24, 0.7071f, dragBy (0, 9.7f),
          3, 1200, 22.2f, 0.7071f, 0.0f, 1, 1, 0, 0, -1 },
        { "Shift drag down moves the gain 0.15 as far", 3, 1200, 0, 0.7071f, dragBy (0, 40, shift),
          3, 1200, -0.15f * 40.0f * 36.0f / 194.0f, 0.7071f, 0.0f, 1, 1, 0, 0, -1 },
        { "drag past the right edge and above the plot stops at 20 kHz and +18 dB", 6, 14000, 0, 0.7071f,
          dragBy (400, -300), 6, 20000, 18, 0.7071f, 0.0f, 1, 1, 0 },
        { "drag past the left edge and below stops at 20 Hz and -18 dB", 0, 80, 0, 0.7071f, dragBy (-400, 300),
          0, 20, -18, 0.7071f, 0.0f, 1, 1, 0 },
        { "one wheel notch up multiplies Q by 2^(2 x notch)", 3, 1200, 0, 0.7071f, wheelAt ({}, notch),
          3, 1200, 0, 0.7071f * std::pow (2.0f, 2.0f * notch), 0.0f, 0, 0, 1 },
        { "one wheel notch down divides it", 3, 1200, 0, 0.7071f, wheelAt ({}, -notch),
          3, 1200, 0, 0.7071f * std::pow (2.0f, -2.0f * notch), 0.0f, 0, 0, 1 },
        { "Shift wheel notch multiplies Q by 2^(0.35 x notch)", 3, 1200, 0, 0.7071f, wheelAt ({}, notch, shift),
          3, 1200, 0, 0.7071f * std::pow (2.0f, 0.35f * notch), 0.0f, 0, 0, 1 },
        { "a big wheel step stops at Q 18", 3, 1200, 0, 17.0f, wheelAt ({}, 1.0f),
          3, 1200, 0, 18.0f, 0.0f, 0, 0, 1 },
        { "the wheel outside the plot changes no Q", 0, 80, 0, 0.7071f, wheelAt ({ 0.0f, 105.0f }, notch),
          0, 80, 0, 0.7071f, 0.0f, 0, 0, 0 },
        { "key 5 selects band 5", 4, 3000, 0, 0.7071f, press (KeyPress ('5', {}, '5')),
          4, 3000, 0, 0.7071f, 0.0f, 0, 0, 0 },
        { "right arrow raises a semitone", 0, 1200, 0, 0.7071f, press (KeyPress (KeyPress::rightKey)),
          0, 1271, 0, 0.7071f, 0.0f, 1, 0, 0 },
        { "Shift right arrow raises a tenth of a semitone", 0, 1200, 0, 0.7071f,
          press (KeyPress (KeyPress::rightKey, shift, 0)), 0, 1207, 0, 0.7071f, 0.0f, 1, 0, 0 },
        { "Shift right arrow at 50 Hz still moves one step", 0, 50, 0, 0.7071f,
          press (KeyPress (KeyPress::rightKey, shift, 0)), 0, 51, 0, 0.7071f, 0.0f, 1, 0, 0 },
        { "Shift left arrow at 86 Hz still moves one step", 0, 86, 0, 0.7071f,
          press (KeyPress (KeyPress::leftKey, shift, 0)), 0, 85, 0, 0.7071f, 0.0f, 1, 0, 0 },
        { "left arrow at 20 Hz stays at 20 Hz", 0, 20, 0, 0.7071f, press (KeyPress (KeyPress::leftKey)),
          0, 20, 0, 0.7071f, 0.0f, 1, 0, 0 },
        { "up arrow adds 0.5 dB", 0, 80, 0, 0.7071f, press (KeyPress (KeyPress::upKey)),
          0, 80, 0.5f, 0.7071f, 0.0f, 0, 1, 0 },
        { "Shift down arrow takes 0.1 dB", 0, 80, 0, 0.7071f, press (KeyPress (KeyPress::downKey, shift, 0)),
          0, 80, -0.1f, 0.7071f, 0.0f, 0, 1, 0 },
        { "up arrow goes beyond the graph to the parameter's range", 0, 80, 17.8f, 0.7071f,
          press (KeyPress (KeyPress::upKey)), 0, 80, 18.3f, 0.7071f, 0.0f, 0, 1, 0 },
    };

    // Every row starts from the same state: band 0 selected and all seven bands at their default
    // frequency, 0 dB and Q 0.7071, then the row's own band is set up.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        graph->setSelectedBand (0);
        for (int b = 0; b < 7; ++b)
        {
            const float defaults[] = { 80, 200, 500, 1200, 3000, 7000, 14000 };
            set (bandId (b, "freq"), defaults[b]);
            set (bandId (b, "gain"), 0.0f);
            set (bandId (b, "q"), 0.7071f);
        }
        set (bandId (c.band, "freq"), c.frequency);
        set (bandId (c.band, "gain"), c.gain);
        set (bandId (c.band, "q"), c.q);
        refresh();
        // The counter starts after the setup writes and refresh, so only the act's gestures are
        // counted.
        probe::GestureCounter gestures (*processor);

        // The node's position is read after refresh, so it reflects the row's setup.
        c.act (*graph, graph->nodePoint (c.band));
        // Pumping lets messages queued by the act run before the checks.
        probe::pump();

        EXPECT_EQ (graph->selectedBand(), c.selected);
        EXPECT_NEAR (get (bandId (c.band, "freq")), c.expectFrequency, c.frequencyTolerance);
        // Gain within 0.006 dB and Q within 0.0011, tolerances shared by every row.
        EXPECT_NEAR (get (bandId (c.band, "gain")), c.expectGain, 0.006f);
        EXPECT_NEAR (get (bandId (c.band, "q")), c.expectQ, 0.0011f);
        EXPECT_EQ (gestures.begins (bandId (c.band, "freq")), c.frequencyGestures);
        EXPECT_EQ (gestures.begins (bandId (c.band, "gain")), c.gainGestures);
        EXPECT_EQ (gestures.begins (bandId (c.band, "q")), c.qGestures);
        // No gesture may stay open, and no parameter outside the band's three may have begun one.
        EXPECT_EQ (gestures.totalOpen(), 0);
        EXPECT_EQ (gestures.totalBegins(), c.frequencyGestures + c.gainGestures + c.qGestures);
        // -1 skips the count of value writes.
        if (c.frequencyChanges >= 0)
        {
            EXPECT_EQ (gestures.changes (bandId (c.band, "freq")), c.frequencyChanges);
        }
        if (c.gainChanges >= 0)
        {
            EXPECT_EQ (gestures.changes (bandId (c.band, "gain")), c.gainChanges);
        }
    }
}

// Every way a drag can be cut short closes its two gestures exactly once.
TEST_F (EQGraph, DragGesturesCloseOnceHoweverTheDragEnds)
{
    // Each interruption must close the frequency and gain gestures that a drag on band 3 opened.
    const std::pair<const char*, std::function<void()>> interruptions[] = {
        { "page hidden", [this] { graph->setActive (false); } },
        { "another band chosen", [this] { graph->setSelectedBand (5); } },
        { "key edit", [this] { probe::key (*graph, juce::KeyPress (juce::KeyPress::upKey)); } },
        { "focus lost", [this] { graph->giveAwayKeyboardFocus(); } },
    };

    for (const auto& [what, interrupt] : interruptions)
    {
        SCOPED_TRACE (what);
        // Selection and refresh are reset for every interruption, and a fresh counter starts.
        graph->setSelectedBand (0);
        refresh();
        probe::GestureCounter gestures (*processor);
        const auto node = graph->nodePoint (3);
        probe::mouseDown (*graph, node);
        probe::mouseDrag (*graph, node + juce::Point<float> (10.0f, -10.0f));
        EXPECT_EQ (gestures.open ("eq.b4.freq"), 1);
        EXPECT_EQ (gestures.open ("eq.b4.gain"), 1);

        interrupt();
        EXPECT_EQ (gestures.open ("eq.b4.freq"), 0);
        EXPECT_EQ (gestures.open ("eq.b4.gain"), 0);

        // The value at the interruption; the rest of the drag and the release must leave it
        // unchanged.
        const float frequency = get ("eq.b4.freq");
        probe::mouseDrag (*graph, node + juce::Point<float> (40.0f, -30.0f));
        probe::mouseUp (*graph, node + juce::Point<float> (40.0f, -30.0f));
        EXPECT_EQ (get ("eq.b4.freq"), frequency) << "a drag that was ended writes nothing more";
        // Begin and end stay at one each, so the release did not close the gesture a second time.
        EXPECT_EQ (gestures.ends ("eq.b4.freq"), 1);
        EXPECT_EQ (gestures.begins ("eq.b4.freq"), 1);
        EXPECT_EQ (gestures.totalOpen(), 0);
    }

    // The graph destroyed mid-drag (the editor closes).
    probe::GestureCounter gestures (*processor);
    // The graph left by the loop is dragged once more, then destroyed.
    const auto node = graph->nodePoint (2);
    probe::mouseDown (*graph, node);
    probe::mouseDrag (*graph, node + juce::Point<float> (5.0f, 5.0f));
    // Two open gestures: the frequency and gain of band index 2.
    EXPECT_EQ (gestures.totalOpen(), 2);
    window.reset();
    graph.reset();
    // Destruction alone closes both.
    EXPECT_EQ (gestures.totalOpen(), 0);
    EXPECT_EQ (gestures.ends ("eq.b3.freq"), 1);
}

// A host may send values that are not numbers: the graph draws the values the
// equaliser applies instead (the band's defaults), and never converts them.
TEST_F (EQGraph, NonFiniteParameterValuesDrawAsTheAppliedDefaults)
{
    setRaw ("eq.b2.freq", notANumber);
    setRaw ("eq.b2.gain", notANumber);
    setRaw ("eq.b2.q", std::numeric_limits<float>::infinity());
    ASSERT_TRUE (std::isnan (get ("eq.b2.freq")));
    refresh();

    const auto node = graph->nodePoint (1);
    // Band index 1 draws at 1000 Hz and 0 dB, the values applied in place of NaN.
    EXPECT_NEAR (node.x, plotX (1000.0f), 0.01f);
    EXPECT_NEAR (node.y, plotY (0.0f), 0.01f);
    const auto bounds = EQInstrumentTestAccess::responseBounds (*graph);
    // The response bounds stay finite despite the infinite Q.
    EXPECT_TRUE (std::isfinite (bounds.getY()) && std::isfinite (bounds.getHeight()));
    probe::savePng (probe::snapshot (*graph), "eq-graph-non-finite");

    // Edits start from the drawn value: a right arrow moves from 1000 Hz.
    graph->setSelectedBand (1);
    probe::key (*graph, juce::KeyPress (juce::KeyPress::rightKey));
    // 1000 × 2^(1/12) ≈ 1059.5, within 0.51 of 1059.
    EXPECT_NEAR (get ("eq.b2.freq"), 1059.0f, 0.51f);
}

// The graph's band selection reaches its listener once per change.
TEST_F (EQGraph, SelectingANodeTellsTheListenerOnce)
{
    std::vector<int> told;
    // Records every band the graph reports.
    graph->onBandSelected = [&told] (int band) { told.push_back (band); };
    refresh();
    probe::click (*graph, graph->nodePoint (4));
    // A second click on the band already selected reports nothing.
    probe::click (*graph, graph->nodePoint (4));
    // Key 2 selects band index 1.
    probe::key (*graph, juce::KeyPress ('2', {}, '2'));
    // 99 is out of range and is expected to arrive as 6, the last band.
    graph->setSelectedBand (99);
    EXPECT_EQ (told, (std::vector<int> { 4, 1, 6 }));
}

// Off bands and the equaliser switched off dim the drawing but keep every curve.
TEST_F (EQGraph, PicturesOfItsStates)
{
    set ("eq.enabled", 1.0f);
    set ("eq.b1.type", 3.0f); // high pass
    set ("eq.b1.freq", 90.0f);
    set ("eq.b3.gain", -6.0f);
    set ("eq.b3.q", 2.0f);
    set ("eq.b4.gain", 9.0f);
    set ("eq.b6.type", 6.0f); // off
    set ("eq.b7.type", 2.0f); // high shelf
    set ("eq.b7.gain", 4.0f);
    graph->setSelectedBand (3);
    refresh();
    const auto on = probe::snapshot (*graph, 2.0f);
    probe::savePng (on, "eq-graph-bands-on");

    // The off band's node is dimmed to 0.42 of its colour; as a bell it is not.
    const auto node = graph->nodePoint (5);
    // Twice scale doubles both the node's position and the 6 by 4 offset to its disc.
    const int x = juce::roundToInt (2.0f * node.x) + 12, y = juce::roundToInt (2.0f * node.y) + 8;
    // The same band as a bell gives the undimmed reference.
    set ("eq.b6.type", 0.0f);
    refresh();
    const auto bell = probe::snapshot (*graph, 2.0f);
    EXPECT_TRUE (probe::near (probe::pixel (bell, x, y), zel_style::eqBandColours[5], 24));
    // Off, the pixel must fall below 0.7 of the bell's brightness.
    EXPECT_LT (probe::pixel (on, x, y).getBrightness(), 0.7f * probe::pixel (bell, x, y).getBrightness())
        << probe::describe (probe::pixel (on, x, y));

    set ("eq.enabled", 0.0f);
    refresh();
    // This picture is saved without a check.
    probe::savePng (probe::snapshot (*graph, 2.0f), "eq-graph-bands-bypassed");
}
