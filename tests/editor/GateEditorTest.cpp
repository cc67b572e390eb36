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

    // The dial (if any) under a canvas point.
    DialSlider* dialAt (juce::Point<float> canvasPoint)
    {
        auto* under = ui.getComponentAt (canvasPoint.toInt());
        if (auto* dial = dynamic_cast<DialSlider*> (under))
            return dial;
        return under != nullptr ? under->findParentComponentOfClass<DialSlider>() : nullptr;
    }

    // Value changes of every parameter so far.
    int changesOfAll (const probe::GestureCounter& gestures)
    {
        int n = 0;
        for (auto* parameter : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                n += gestures.changes (withId->paramID);
        return n;
    }
};

// One notch of a mouse wheel as the X server reports it to the framework.
constexpr float wheelNotch = 50.0f / 256.0f;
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

TEST_F (GateInEditor, TheWheelScrollsTheSheetAndChangesOnlyADialThatWasPicked)
{
    // The simple sheet does not scroll: there a dial takes the wheel, as on
    // every other page.
    show (9, false);
    auto& threshold = *gatePage().getSheet().controls[0];
    const auto thresholdBefore = raw ("gate.threshold");
    probe::wheel (threshold.slider, wheelNotch);
    EXPECT_GT (raw ("gate.threshold"), thresholdBefore);

    press (ui.advanced);
    auto& viewport = gatePage().getViewport();
    const auto before = raw ("gate.release");
    probe::GestureCounter gestures (*processor);

    // The pointer rests where the sheet slides the Release dial, then others,
    // beneath it; every notch goes to the sheet.
    const juce::Point<float> pointer { 500.0f, 450.0f };
    int notchesOverADial = 0;
    for (int notch = 0; notch < 10; ++notch)
    {
        notchesOverADial += dialAt (pointer) != nullptr ? 1 : 0;
        probe::wheel (ui, pointer, -wheelNotch);
    }
    ASSERT_GE (notchesOverADial, 2) << "the pointer never rested on a dial or its value box";
    EXPECT_EQ (viewport.getViewPositionY(), 610 - 280) << "ten notches scroll the whole sheet";
    EXPECT_EQ (raw ("gate.release"), before);
    EXPECT_EQ (changesOfAll (gestures), 0);
    EXPECT_EQ (gestures.totalBegins(), 0);

    // A dial the user has picked takes the wheel, inside one gesture per notch,
    // and the sheet stays where it is.
    auto* dial = dialAt (pointer + juce::Point<float> (0.0f, 50.0f));
    ASSERT_NE (dial, nullptr);
    ASSERT_EQ (dial->getName(), "Output trim");
    probe::click (*dial);
    probe::pump();
    ASSERT_TRUE (dial->hasKeyboardFocus (true));
    gestures.reset();
    const auto trim = raw ("gate.output");
    probe::wheel (*dial, wheelNotch);
    EXPECT_GT (raw ("gate.output"), trim);
    EXPECT_EQ (gestures.begins ("gate.output"), 1);
    EXPECT_EQ (gestures.open ("gate.output"), 0);
    EXPECT_EQ (viewport.getViewPositionY(), 610 - 280);
}
