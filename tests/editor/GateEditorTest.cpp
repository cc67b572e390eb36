#include "ShellFixture.h"

#include "PluginEditor/EditorStyle.h"

#include <limits>

using namespace zel_style;

namespace
{
struct GateInEditor : public ShellFixture
{
    ExtendedGatePage& gatePage()
    {
        EXPECT_NE (ui.gatePage, nullptr);
        return *ui.gatePage;
    }

    size_t showingControls()
    {
        size_t n = 0;
        for (auto& control : gatePage().getSheet().controls)
            n += shows (*control) ? 1 : 0;
        return n;
    }

    bool scrollBarShowing() { return shows (gatePage().getViewport().getVerticalScrollBar()); }
};
} // namespace

TEST_F (GateInEditor, AdvancedButtonDisclosesTheSheetAndLeavingItScrollsBackToTheTop)
{
    show (9);
    ASSERT_TRUE (shows (gatePage()));
    EXPECT_EQ (showingControls(), 6u);
    EXPECT_FALSE (scrollBarShowing());
    EXPECT_EQ (boundsOf (*gatePage().getSheet().controls[0]), juce::Rectangle<int> (30 + 8, 203 + 94 + 42, 162, 145));
    probe::savePng (probe::snapshot (ui), "editor-gate-simple");

    press (ui.advanced);
    EXPECT_EQ (showingControls(), 22u);
    EXPECT_TRUE (scrollBarShowing());
    auto& viewport = gatePage().getViewport();
    for (int i = 0; i < 6; ++i)
        probe::wheel (viewport, { 175.0f, 140.0f }, -1.0f); // between two dials
    probe::pump();
    ASSERT_GT (viewport.getViewPositionY(), 200);
    probe::savePng (probe::snapshot (ui), "editor-gate-advanced-scrolled");

    press (ui.advanced);
    EXPECT_EQ (viewport.getViewPositionY(), 0);
    EXPECT_EQ (showingControls(), 6u);
    EXPECT_FALSE (scrollBarShowing());
}

TEST_F (GateInEditor, MetersThatAreNotNumbersDrawAsTheFloor)
{
    show (9);
    processor->meterGateDetector = -45.0f;
    processor->gateOpen = true;
    ASSERT_TRUE (probe::pumpUntil ([&] { return gatePage().readLevels().detector == -45.0f; }));
    probe::pump (150);
    const juce::Point<int> midBar { 30 + 22 + 508 / 2, 203 + 52 }; // a quarter of the bar: filled at -45 dBFS
    EXPECT_FALSE (probe::near (probe::pixel (probe::snapshot (ui), midBar.x, midBar.y), shadow));

    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    processor->meterGateDetector = notANumber;
    processor->meterGateThreshold = notANumber;
    processor->meterGateNoise = std::numeric_limits<float>::infinity();
    processor->meterGateReduction = notANumber;
    probe::pump (150); // a few ticks of the Interface's timer

    const auto image = probe::snapshot (ui);
    probe::savePng (image, "editor-gate-meters-not-a-number");
    EXPECT_TRUE (probe::near (probe::pixel (image, midBar.x, midBar.y), shadow));
    EXPECT_TRUE (probe::near (probe::pixel (image, 30 + 22, 203 + 42), ink)) << "threshold marker at the floor";
}
