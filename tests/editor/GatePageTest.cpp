/*
 * Tests the gate page in a window of its own, with no editor around it. The tests cover the layout
 * of the simple and Advanced sheets, scrolling back to the top, skipping controls whose parameter
 * is missing, the header text and marker positions worked out from the meter values, when a tick
 * asks for a repaint, and how non-finite meters are clamped. The fixture writes the processor's
 * meter fields directly, and readLevels, header and tick read them back.
 */
#include "EditorProbe.h"

#include "ExtendedPages/ExtendedGatePage.h"
#include "PluginEditor/EditorStyle.h"
#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zel_style;

namespace
{
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

// The order the Advanced sheet must show all 22 controls in: rows of six, the last row holding
// four, under four headings.
const char* const tableOrder[] = {
    "Threshold", "Hysteresis", "Floor / range", "Expansion ratio", "Soft knee", "Adaptive",
    "Attack", "Hold", "Release", "Lookahead", "Noise margin", "Learn noise",
    "Detector low cut", "Detector high cut", "Detector", "Stereo link", "Key gain", "External sidechain",
    "Listen to key", "Parallel mix", "Output trim", "Gate active",
};

// The gate page in its own window at its place on the canvas, opened as the
// Interface opens it: built, then told its (off) Advanced flag.
struct GatePage : public ::testing::Test
{
    // The members are built in the order they are declared. The processor must exist before the
    // page that takes it, and the page before the window that holds it.
    std::unique_ptr<ZelVoxProcessor> processor = probe::makeProcessor();
    ExtendedGatePage page { *processor };
    // These bounds are the page's place on the editor canvas: x 30, y 203, 1060 wide and 374 high.
    probe::Window window { page, { 30, 203, 1060, 374 } };

    // The page is told its flag only after it has been built, as the Interface does it.
    GatePage() { page.setAdvanced (false); }

    // Lists the controls that show on the page, in sheet order, including those scrolled out of
    // the viewport.
    std::vector<Control*> showingControls()
    {
        std::vector<Control*> shown;
        for (auto& control : page.getSheet().controls)
            if (probe::showing (page, *control))
                shown.push_back (control.get());
        return shown;
    }

    bool scrollBarShowing() { return probe::showing (page, page.getViewport().getVerticalScrollBar()); }

    void setMeters (float detector, float threshold, float noise, float reduction, bool open)
    {
        processor->meterGateDetector = detector;
        processor->meterGateThreshold = threshold;
        processor->meterGateNoise = noise;
        processor->meterGateReduction = reduction;
        processor->gateOpen = open;
    }

    // A point inside the level bar at the given fraction of its length.
    juce::Point<int> inBar (float fraction) const
    {
        // The bar runs from x 22 to width − 22. At width 1060 it is 1016 pixels long, so a
        // fraction of 0.5 lands at x 530, y 52.
        return { juce::roundToInt (22.0f + fraction * (float) (page.getWidth() - 44)), 52 };
    }
};
} // namespace

TEST_F (GatePage, OpensWithTheSixEssentialsInOneRowAndNoScrollBar)
{
    const auto shown = showingControls();
    const char* const essentials[] = { "Threshold", "Floor / range", "Attack", "Hold", "Release", "Parallel mix" };
    ASSERT_EQ (shown.size(), 6u);
    for (size_t p = 0; p < shown.size(); ++p)
    {
        EXPECT_EQ (shown[p]->label, juce::String (essentials[p]));
        // Controls are 162 wide on a pitch of 171. The sixth, at p = 5, starts at x 863 and ends
        // at 1025, inside 1060.
        EXPECT_EQ (shown[p]->getBounds(), juce::Rectangle<int> (8 + 171 * (int) p, 42, 162, 145)) << essentials[p];
    }
    // The sheet is 230 high, less than the 280 of the viewport, so nothing scrolls.
    EXPECT_EQ (page.getSheet().getHeight(), 230);
    EXPECT_FALSE (page.getSheet().showHeadings);
    // The viewport sits below a 94-pixel header and fills the remaining 374 − 94 = 280.
    EXPECT_EQ (page.getViewport().getBounds(), juce::Rectangle<int> (0, 94, 1060, 280));
    EXPECT_FALSE (scrollBarShowing());

    probe::savePng (probe::snapshot (page), "gate-simple");
}

TEST_F (GatePage, AdvancedShowsEveryControlUnderHeadingsWithAScrollBar)
{
    page.setAdvanced (true);
    probe::pump();

    const auto shown = showingControls();
    ASSERT_EQ (shown.size(), 22u);
    for (int i = 0; i < 22; ++i)
    {
        EXPECT_EQ (shown[(size_t) i]->label, juce::String (tableOrder[i]));
        // Each heading takes 30 pixels at the top of its 148-pixel band. For example, "Output
        // trim" (i = 20) is row 3, column 2, at (350, 474).
        EXPECT_EQ (shown[(size_t) i]->getBounds(), juce::Rectangle<int> (8 + 171 * (i % 6), 148 * (i / 6) + 30, 162, 111))
            << tableOrder[i];
    }
    const std::vector<std::pair<juce::String, int>> headings { { "DETECTION & EXPANSION", 0 },
                                                               { "ENVELOPE & ADAPTIVE FLOOR", 148 },
                                                               { "SIDECHAIN & STEREO", 296 },
                                                               { "MONITOR & OUTPUT", 444 } };
    EXPECT_EQ (page.getSheet().headings, headings);
    EXPECT_TRUE (page.getSheet().showHeadings);
    // A height of 610 against the 280 of the viewport allows at most 330 pixels of scroll.
    EXPECT_EQ (page.getSheet().getHeight(), 610);
    EXPECT_TRUE (scrollBarShowing());

    // Every control is bound: the gate switch follows its parameter.
    auto* gateActive = shown.back();
    // A normalised 1.0 switches the gate on. The last control, "Gate active", must follow it after
    // a pump.
    processor->parameters.getParameter ("gate.enabled")->setValueNotifyingHost (1.0f);
    probe::pump();
    EXPECT_TRUE (gateActive->button.getToggleState());

    probe::savePng (probe::snapshot (page), "gate-advanced-top");
}

TEST_F (GatePage, LeavingAdvancedScrollsBackToTheTop)
{
    page.setAdvanced (true);
    probe::pump();
    auto& viewport = page.getViewport();
    for (int i = 0; i < 6; ++i)
        probe::wheel (viewport, { 175.0f, 140.0f }, -1.0f); // between two dials
    probe::pump();
    ASSERT_GT (viewport.getViewPositionY(), 200) << "the wheel scrolls the full sheet";
    probe::savePng (probe::snapshot (page), "gate-advanced-scrolled");

    page.setAdvanced (false);
    probe::pump();
    EXPECT_EQ (viewport.getViewPosition(), juce::Point<int> (0, 0));
    EXPECT_FALSE (scrollBarShowing());
    EXPECT_EQ (showingControls().size(), 6u);

    // And coming back to Advanced starts at the top too.
    page.setAdvanced (true);
    // No pump here: setAdvanced itself must set the position back to the top.
    EXPECT_EQ (viewport.getViewPositionY(), 0);
}

TEST_F (GatePage, AMissingParameterLeavesItsPlaceEmpty)
{
    // A sheet built by hand, with no page around it.
    PageSheet sheet;
    sheet.add (processor->parameters, "gate.noSuchThing", "Nothing", 8, 0, Control::dial, " dB");
    sheet.add (processor->parameters, "gate.hold", "Hold", 179, 0, Control::dial, " ms");
    // An unknown parameter id gives no control. Hold keeps the x it was given and is not moved
    // into the empty place.
    ASSERT_EQ (sheet.controls.size(), 1u);
    EXPECT_EQ (sheet.controls[0]->label, "Hold");
    // A row given at y 0 is placed 30 lower, as in the Advanced layout.
    EXPECT_EQ (sheet.controls[0]->getBounds(), juce::Rectangle<int> (179, 30, 162, 111));
    EXPECT_TRUE (sheet.controls[0]->isVisible());
}

TEST_F (GatePage, HeaderFollowsTheLevels)
{
    // The bar spans −90 to 0 dBFS, and values outside that range are clamped. For example, −45
    // gives (−45 + 90) / 90 = 0.5, −60 gives 1/3, −120 and −96 give 0, and +6 gives 1. The texts
    // round to one decimal, so −0.04 shows as "0.0".
    const struct
    {
        const char* what;
        float detector, threshold, noise, reduction;
        bool open;
        const char* state;
        const char* reductionText;
        const char* noiseText;
        const char* thresholdText;
        float fill;            // detector fill end as a fraction of the bar
        float thresholdMarker; // as a fraction of the bar
    } cases[] = {
        { "gate open at -45", -45.0f, -40.0f, -70.0f, 0.0f, true, "OPEN", "REDUCTION 0.0 dB", "NOISE -70.0 dBFS",
          "THRESHOLD -40.0 dBFS", 0.5f, 50.0f / 90.0f },
        { "closed, reducing", -60.0f, -40.0f, -66.66f, 12.34f, false, "CLOSED", "REDUCTION 12.3 dB",
          "NOISE -66.7 dBFS", "THRESHOLD -40.0 dBFS", 1.0f / 3.0f, 50.0f / 90.0f },
        { "silence and the lowest threshold", -120.0f, -96.0f, -70.0f, 80.0f, false, "CLOSED", "REDUCTION 80.0 dB",
          "NOISE -70.0 dBFS", "THRESHOLD -96.0 dBFS", 0.0f, 0.0f },
        { "above full scale", 6.0f, 0.0f, -0.04f, 0.0f, true, "OPEN", "REDUCTION 0.0 dB", "NOISE 0.0 dBFS",
          "THRESHOLD 0.0 dBFS", 1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setMeters (c.detector, c.threshold, c.noise, c.reduction, c.open);
        const auto shown = page.header (page.readLevels());
        EXPECT_EQ (shown.state, juce::String (c.state));
        EXPECT_EQ (shown.reduction, juce::String (c.reductionText));
        EXPECT_EQ (shown.noise, juce::String (c.noiseText));
        EXPECT_EQ (shown.threshold, juce::String (c.thresholdText));
        // 1016 is the bar length: 1060 − 2 × 22.
        EXPECT_NEAR (shown.detectorX, 22.0f + c.fill * 1016.0f, 0.01f);
        EXPECT_NEAR (shown.thresholdX, 22.0f + c.thresholdMarker * 1016.0f, 0.01f);

        const auto image = probe::snapshot (page);
        // Expected fill colour: phosphor at 0.8 alpha when the gate is open, or 0.35 when closed,
        // over the shadow colour.
        const auto filled = phosphor.withAlpha (c.open ? 0.8f : 0.35f);
        const auto fillColour = shadow.overlaidWith (filled);
        // The filled and empty parts are sampled at their midpoints, and only when each is wider
        // than 2% of the bar.
        if (c.fill > 0.02f)
        {
            EXPECT_TRUE (probe::near (probe::pixel (image, inBar (c.fill / 2).x, 52), fillColour));
        }
        if (c.fill < 0.98f)
        {
            EXPECT_TRUE (probe::near (probe::pixel (image, inBar ((c.fill + 1.0f) / 2).x, 52), shadow));
        }
        // The threshold marker stands above the bar.
        EXPECT_TRUE (probe::near (probe::pixel (image, (int) shown.thresholdX, 42), ink));
    }
}

TEST_F (GatePage, TickRepaintsOnlyWhenAShownValueChanges)
{
    setMeters (-45.0f, -40.0f, -70.0f, 3.0f, true);
    // tick returns whether the page must repaint. It compares the values as shown, so −45.04 still
    // reads −45.0 and asks for no repaint, while −45.1 does.
    EXPECT_TRUE (page.tick()); // the first tick always repaints
    EXPECT_FALSE (page.tick());
    processor->meterGateDetector = -45.04f; // the same to 0.1 dB
    EXPECT_FALSE (page.tick());
    processor->meterGateDetector = -45.1f;
    EXPECT_TRUE (page.tick());
    processor->gateOpen = false;
    EXPECT_TRUE (page.tick());
}

TEST_F (GatePage, NonFiniteMetersDrawAsTheFloor)
{
    for (float bad : { notANumber, inf, -inf })
    {
        SCOPED_TRACE (bad);
        // A tick with finite values first, so the bad values below are a change.
        setMeters (-45.0f, -40.0f, -70.0f, 6.0f, true);
        page.tick();
        setMeters (bad, bad, bad, bad, true);
        EXPECT_TRUE (page.tick());
        EXPECT_FALSE (page.tick()) << "a value that is not a number repaints once, not on every tick";

        const auto levels = page.readLevels();
        // Non-finite levels read as −120 and the reduction as 0, so every marker and the fill fall
        // to the bar's left end at x 22.
        EXPECT_EQ (levels.detector, -120.0f);
        EXPECT_EQ (levels.threshold, -120.0f);
        EXPECT_EQ (levels.noise, -120.0f);
        EXPECT_EQ (levels.reduction, 0.0f);

        const auto shown = page.header (levels);
        for (const auto& text : { shown.reduction, shown.noise, shown.threshold })
        {
            EXPECT_FALSE (text.containsIgnoreCase ("nan")) << text;
            EXPECT_FALSE (text.containsIgnoreCase ("inf")) << text;
        }
        EXPECT_EQ (shown.threshold, "THRESHOLD -120.0 dBFS");
        EXPECT_EQ (shown.reduction, "REDUCTION 0.0 dB");
        EXPECT_EQ (shown.detectorX, 22.0f);
        EXPECT_EQ (shown.thresholdX, 22.0f);
        EXPECT_EQ (shown.noiseX, 22.0f);

        // Painting reads the meters again (through the same helper): no fill, the
        // markers at the bar's left end.
        const auto image = probe::snapshot (page);
        // The middle of the bar, x 530, must show the unfilled shadow.
        EXPECT_TRUE (probe::near (probe::pixel (image, inBar (0.5f).x, 52), shadow));
        EXPECT_TRUE (probe::near (probe::pixel (image, 22, 42), ink));
    }
    probe::savePng (probe::snapshot (page), "gate-meters-not-a-number");
}
