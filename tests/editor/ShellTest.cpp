// The editor window and its content: scaling, pages built on first visit, the
// processor flags, the meter rack, timer-driven enabling, the custom scale and
// the gestures that closing or rebuilding must end.

#include "ShellFixture.h"

#include "PluginEditor/EditorStyle.h"

#include <cmath>
#include <limits>

namespace
{
using Box = juce::Rectangle<int>;

int childCount (juce::Component& c)
{
    return c.getNumChildComponents();
}
} // namespace

using ShellTest = ShellFixture;

// The limits are the design size 1120 x 740 scaled by 0.8 and by 1.5: 896 x 592 and 1680 x 1110.
TEST_F (ShellTest, WindowScalesTheWholeCanvasWithinItsLimits)
{
    auto& editor = window->editor();
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 896);
    EXPECT_EQ (constrainer->getMinimumHeight(), 592);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1680);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1110);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1120.0 / 740.0, 1e-12);
    EXPECT_EQ (editor.getWidth(), 1120);
    EXPECT_EQ (editor.getHeight(), 740);

    struct Case
    {
        int w, h;
        float scale;
        juce::Point<int> margin; // where the canvas's top-left corner lands in the window
    };
    // Scale is the smaller of width/1120 and height/740 and the canvas is centred; for 1680 x 900
    // it is 900/740, about 1.216, the canvas is 1362 wide and the side margin is (1680 - 1362) /
    // 2, about 159.
    const Case cases[] {
        { 1680, 1110, 1.5f, { 0, 0 } },
        { 896, 592, 0.8f, { 0, 0 } },
        { 1120, 740, 1.0f, { 0, 0 } },
        // Hosts that ignore the aspect ratio: the canvas is centred.
        { 1300, 740, 1.0f, { 90, 0 } },
        { 1120, 1000, 1.0f, { 0, 130 } },
        { 1680, 900, 900.0f / 740.0f, { 159, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.w) + " x " + std::to_string (c.h));
        window->setSize (c.w, c.h);
        // The canvas is never laid out at the window's size; only its transform changes.
        EXPECT_EQ (ui.getWidth(), 1120) << "the canvas keeps its design size";
        EXPECT_EQ (ui.getHeight(), 740);
        const auto t = ui.getTransform();
        EXPECT_NEAR (t.mat00, c.scale, 1e-5);
        EXPECT_NEAR (t.mat11, c.scale, 1e-5);
        // Zero off-diagonal terms mean a pure scale with no shear or rotation.
        EXPECT_EQ (t.mat01, 0.0f);
        EXPECT_EQ (t.mat10, 0.0f);

        // Maps the canvas corners into the editor so the margins can be read from the actual
        // transform.
        const auto topLeft = editor.getLocalPoint (&ui, juce::Point<float> (0.0f, 0.0f));
        const auto bottomRight = editor.getLocalPoint (&ui, juce::Point<float> (1120.0f, 740.0f));
        EXPECT_NEAR (topLeft.x, (float) c.margin.x, 0.5f);
        EXPECT_NEAR (topLeft.y, (float) c.margin.y, 0.5f);
        // The far side allows a pixel where the top-left allows half, as the scaled width may
        // round either way.
        EXPECT_NEAR (c.w - bottomRight.x, (float) c.margin.x, 1.0f) << "as much margin on the right";
        EXPECT_NEAR (c.h - bottomRight.y, (float) c.margin.y, 1.0f) << "as much margin below";
        probe::savePng (probe::snapshot (editor), "shell-window-" + juce::String (c.w) + "x" + juce::String (c.h));
    }
}

TEST_F (ShellTest, PagesAreBuiltOnceOnFirstVisit)
{
    // A new editor opens on "Ravuz" with only the assistant page built.
    EXPECT_EQ (ui.page, 10);
    ASSERT_NE (ui.ravuzPage, nullptr);
    for (int p = 1; p <= 9; ++p)
        EXPECT_TRUE (ui.controls[(size_t) p].empty()) << "page " << p;
    EXPECT_EQ (ui.eqInstrument, nullptr);
    EXPECT_EQ (ui.gatePage, nullptr);
    EXPECT_TRUE (ui.bandControls.empty());
    EXPECT_TRUE (ui.eqBandControls.empty());
    EXPECT_TRUE (processor->editorVisible.load());
    EXPECT_FALSE (processor->eqAnalyzerVisible.load());
    for (bool flag : ui.advancedPages)
        EXPECT_FALSE (flag);

    // Controls per page in index order; the EQ, gate and Ravuz pages keep their widgets outside
    // this table.
    const size_t counts[] { 3, 10, 10, 9, 8, 8, 9, 6, 0, 0, 0 };
    // The first visit builds each page; the second must reuse it, which the child count taken
    // before each show checks.
    for (int visit = 0; visit < 2; ++visit)
    {
        for (int p = 0; p < 11; ++p)
        {
            const auto before = childCount (ui);
            show (p);
            SCOPED_TRACE ("page " + std::to_string (p) + ", visit " + std::to_string (visit + 1));
            EXPECT_EQ (ui.controls[(size_t) p].size(), counts[p]);
            // The EQ analyzer flag follows the page: set only while page 8 is shown.
            EXPECT_EQ (processor->eqAnalyzerVisible.load(), p == 8);
            EXPECT_TRUE (processor->editorVisible.load());
            if (visit == 1)
            {
                EXPECT_EQ (childCount (ui), before) << "nothing is added on a second visit";
            }
        }
    }

    // Visiting pages 4 and 8 built their four band widgets each.
    EXPECT_EQ (ui.bandControls.size(), 4u);
    EXPECT_EQ (ui.eqBandControls.size(), 4u);
    EXPECT_NE (ui.eqInstrument, nullptr);
    EXPECT_NE (ui.eqGainBank, nullptr);
    EXPECT_NE (ui.gatePage, nullptr);
    EXPECT_TRUE (ui.controls[8].empty() && ui.controls[9].empty() && ui.controls[10].empty());

    // The transpose dial reads its value to its right; every other dial below.
    EXPECT_EQ (ui.controls[1][5]->slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (ui.controls[1][5]->slider.getTextBoxWidth(), 70);
    EXPECT_EQ (ui.controls[1][5]->slider.getTextBoxHeight(), 23);
    EXPECT_EQ (ui.controls[1][4]->slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);

    // Destroying the editor must clear both processor flags, even though page 10 was last shown.
    window.reset();
    EXPECT_FALSE (processor->editorVisible.load());
    EXPECT_FALSE (processor->eqAnalyzerVisible.load());
}

TEST_F (ShellTest, OverviewBackgroundIsRenderedOncePerProcess)
{
    show (0);
    // The pointer identifies the rendered image; it is only compared, never read.
    const auto* rendered = ui.surface.getPixelData();
    show (2);
    // Another page draws a different surface, yet going back to page 0 gives the same pixel data,
    // so the overview is not drawn again.
    EXPECT_NE (ui.surface.getPixelData(), rendered);
    show (0);
    EXPECT_EQ (ui.surface.getPixelData(), rendered);

    window.reset();
    window = std::make_unique<probe::EditorWindow> (*processor);
    auto& second = dynamic_cast<ZelVoxEditor&> (window->editor()).getInterface();
    // selectTab stands in for a click here, as the new interface has no fixture of its own.
    second.selectTab (0);
    EXPECT_EQ (second.surface.getPixelData(), rendered) << "a later editor reuses the overview";
}

TEST_F (ShellTest, SharedWidgetsCarryTheirNamesAndHelp)
{
    struct Case
    {
        juce::Component* widget;
        const char* name;
        const char* tooltipStart;
    };
    const Case cases[] {
        { &ui.preset, "Factory preset", "Choose an original vocal-chain starting point." },
        { &ui.reload, "Reload", "Restore the currently named factory preset, replacing manual edits." },
        { &ui.advanced, "Advanced", "Show or hide expert controls." },
        { &ui.chain, "Signal chain order", "Reorders compression, de-essing and saturation." },
        { &ui.bandSelector, "Saturation band to edit", "Choose a band to edit its drive" },
        { &ui.eqBandSelector, "Equalizer band to edit", "Select one of seven equalizer bands." },
        { &ui.tabs[4], "ZelSat", "Show ZelSat controls" },
        { &ui.customNotes[6], "Custom scale F#", "Include F# in the Custom scale (absolute pitch class)" },
        { &ui.instrument, "Live pitch instrument", "" },
    };
    for (const auto& c : cases)
    {
        // The name and tooltip are read as the window exposes them; only the tooltip's start is
        // compared, so an empty start accepts any tooltip.
        const auto node = probe::describe (ui, *c.widget);
        EXPECT_EQ (node.name, c.name);
        EXPECT_TRUE (node.tooltip.startsWith (c.tooltipStart)) << c.name << ": " << node.tooltip;
    }
    EXPECT_EQ (ui.advanced.getComponentID(), "advanced.controls");
    EXPECT_EQ ((int) ui.tabs[4].getProperties()["effectIcon"], 4);
    EXPECT_TRUE ((bool) ui.tabs[4].getProperties()["moduleTab"]);
    EXPECT_EQ (ui.chain.getNumItems(), 3);

    // The module switches show the help table's enable text, not their fallback tip.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE (ui.enables[(size_t) i]->getTooltip().startsWith ("Enables") || i == 7)
            << ui.enables[(size_t) i]->getTooltip();
}

TEST_F (ShellTest, PageIndexIsClampedAndContinueOfflineOpensTheOverview)
{
    // Out-of-range indexes clamp to the ends: -3 to page 0, 42 to page 10.
    ui.selectTab (-3);
    EXPECT_EQ (ui.page, 0);
    EXPECT_TRUE (ui.tabs[0].getToggleState());
    ui.selectTab (42);
    EXPECT_EQ (ui.page, 10);
    ASSERT_TRUE (ui.ravuzPage->onContinueOffline != nullptr);
    // The assistant page's offline action lands on the overview, page 0.
    ui.ravuzPage->onContinueOffline();
    EXPECT_EQ (ui.page, 0);

    // The Open button of a card opens its module page (module 8 is the gate).
    press (ui.open[8]);
    // Here card 8 opens page 9.
    EXPECT_EQ (ui.page, 9);
}

TEST_F (ShellTest, MetersShowWithinTwoTicksAndNonFiniteValuesDrawAsTheFloor)
{
    show (0);
    processor->meterInput.store (0.5f);   // -6.0 dBFS: 90 % of the -60..0 dB bar
    processor->meterOutput.store (2000.0f);
    processor->meterComp.store (6.0f);    // a quarter of 24 dB
    processor->meterDeEss.store (30.0f);  // beyond the scale: a full bar
    // Waits on the input value taken over by the timer; the other three come from the same run.
    ASSERT_TRUE (probe::pumpUntil ([this] { return ui.input == 0.5f; }, 5000));
    // 2000 stored reads back as 1000, capped before drawing.
    EXPECT_EQ (ui.output, 1000.0f);
    EXPECT_EQ (ui.compression, 6.0f);
    EXPECT_EQ (ui.deessing, 30.0f);

    auto image = probe::snapshot (ui);
    probe::savePng (image, "shell-meters");
    // The row the pixel samples read, across the four meter bars.
    const int barY = 652;
    EXPECT_TRUE (probe::near (probe::pixel (image, 150, barY), zel_style::phosphor)) << "input filled to 90 %";
    EXPECT_TRUE (probe::near (probe::pixel (image, 170, barY), zel_style::shadow)) << "input empty above 90 %";
    EXPECT_TRUE (probe::near (probe::pixel (image, 314, barY), zel_style::phosphor)) << "output full";
    EXPECT_TRUE (probe::near (probe::pixel (image, 360, barY), zel_style::accent)) << "comp filled to 25 %";
    EXPECT_TRUE (probe::near (probe::pixel (image, 380, barY), zel_style::shadow)) << "comp empty above 25 %";
    EXPECT_TRUE (probe::near (probe::pixel (image, 600, barY), zel_style::accent)) << "de-ess full";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    processor->meterInput.store (nan);
    processor->meterOutput.store (-inf);
    processor->meterComp.store (inf);
    processor->meterDeEss.store (-5.0f);
    // Two timer runs, as the test name allows, must bring every non-finite or negative value to 0.
    ui.timerCallback();
    ui.timerCallback();
    EXPECT_EQ (ui.input, 0.0f);
    EXPECT_EQ (ui.output, 0.0f);
    EXPECT_EQ (ui.compression, 0.0f);
    EXPECT_EQ (ui.deessing, 0.0f);

    image = probe::snapshot (ui);
    probe::savePng (image, "shell-meters-nonfinite");
    // Samples at both ends of each bar all show the empty colour.
    for (int x : { 56, 150, 199, 314, 342, 458, 485, 600 })
        EXPECT_TRUE (probe::near (probe::pixel (image, x, barY), zel_style::shadow)) << "x " << x << " is the floor";
}

TEST_F (ShellTest, SaturationBandCountEnablesSplitsAndFallsBackToBandOne)
{
    // Counts gesture begins and ends per parameter id for the whole test.
    probe::GestureCounter gestures (*processor);
    show (4, true);
    // A raw band value r enables r + 1 bands: 5 makes band 5 selectable, and 2 below leaves items
    // 1 to 3.
    setRaw ("sat.bands", 5.0f);
    probe::pump (120);
    ui.bandSelector.setSelectedId (5, juce::sendNotificationSync);
    ASSERT_EQ (ui.bandControls.size(), 4u);

    // Hold a drag on band 5's drive while the band count drops to three.
    auto& drive = ui.bandControls[0]->slider;
    const auto centre = drive.getLocalBounds().getCentre().toFloat();
    probe::mouseDown (drive, centre);
    probe::mouseDrag (drive, centre.translated (0, -30));
    ASSERT_EQ (gestures.open ("sat.b5.drive"), 1);

    setRaw ("sat.bands", 2.0f);
    // Band 5 no longer exists, so the selector falls back to band 1 once the parameter change is
    // handled.
    ASSERT_TRUE (probe::pumpUntil ([this] { return ui.bandSelector.getSelectedId() == 1; }, 5000));
    probe::pump();

    EXPECT_EQ (gestures.open ("sat.b5.drive"), 0) << "rebuilding the band widgets ends the drag's gesture";
    EXPECT_EQ (gestures.totalOpen(), 0);

    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ (ui.bandSelector.isItemEnabled (k), k <= 3) << "item " << k;
    // Controls 3 to 7 are the five splits; three bands use two, so only splits 1 and 2 stay
    // enabled and the rest dim to 0.36.
    for (size_t i = 3; i < 8; ++i)
    {
        const bool active = i < 5;
        EXPECT_EQ (ui.controls[4][i]->isEnabled(), active) << "split " << i - 2;
        EXPECT_NEAR (ui.controls[4][i]->getAlpha(), active ? 1.0f : 0.36f, 0.005f) << "split " << i - 2;
    }

    // The rebuilt widgets edit band 1.
    setRaw ("sat.b1.drive", 7.0f);
    probe::pump();
    EXPECT_NEAR (ui.bandControls[0]->slider.getValue(), 7.0, 1e-3);
    // Releases the button still held since the drag, so no mouse state outlasts the test.
    probe::mouseUp (ui, { 10.0f, 10.0f });
}

TEST_F (ShellTest, DelaySyncSwapsTimeAndDivision)
{
    show (6);
    // True, false, true checks both directions and a return to sync after leaving it.
    for (bool sync : { true, false, true })
    {
        setRaw ("delay.sync", sync ? 1.0f : 0.0f);
        probe::pump (120);
        // The time dial is control 0 and the division control is 4; each disables and dims to 0.4
        // while the other is in use.
        auto& time = *ui.controls[6][0];
        auto& division = *ui.controls[6][4];
        EXPECT_EQ (time.isEnabled(), ! sync);
        EXPECT_NEAR (time.getAlpha(), sync ? 0.4f : 1.0f, 0.005f);
        EXPECT_EQ (division.isEnabled(), sync);
        EXPECT_NEAR (division.getAlpha(), sync ? 1.0f : 0.4f, 0.005f);
    }
}

TEST_F (ShellTest, CustomNotesEditTheMask)
{
    probe::GestureCounter gestures (*processor);
    show (1);
    // 4095 has all twelve bits set; bit j belongs to button j.
    ASSERT_EQ (raw ("tune.customMask"), 4095.0f);

    struct Case
    {
        int button;
        float mask;
    };
    // Button 1 clears bit value 2 (4093), button 0 clears 1 (4092), button 1 sets 2 again (4094),
    // button 11 clears 2048 (2046).
    const Case clicks[] { { 1, 4093.0f }, { 0, 4092.0f }, { 1, 4094.0f }, { 11, 2046.0f } };
    for (const auto& c : clicks)
    {
        press (ui.customNotes[(size_t) c.button]);
        probe::pump();
        EXPECT_EQ (raw ("tune.customMask"), c.mask) << "after " << c.button;
        const auto mask = (int) c.mask;
        for (int j = 0; j < 12; ++j)
            EXPECT_EQ (ui.customNotes[(size_t) j].getToggleState(), ((mask >> j) & 1) != 0) << "button " << j;
    }
    // Each click is one begin and one end on the mask, four of each for four clicks.
    EXPECT_EQ (gestures.begins ("tune.customMask"), 4);
    EXPECT_EQ (gestures.ends ("tune.customMask"), 4);

    // A mask set from elsewhere (a preset, the host) shows: the major scale on C.
    setRaw ("tune.customMask", 2741.0f);
    probe::pump();
    for (int j = 0; j < 12; ++j)
    {
        const bool inScale = j == 0 || j == 2 || j == 4 || j == 5 || j == 7 || j == 9 || j == 11;
        EXPECT_EQ (ui.customNotes[(size_t) j].getToggleState(), inScale) << "button " << j;
    }
    EXPECT_EQ (ui.customNotes[1].getName(), "Custom scale C#");
    EXPECT_EQ (ui.customNotes[1].getButtonText(), "C#");
}

TEST_F (ShellTest, ClosingTheEditorEndsAnOpenGesture)
{
    probe::GestureCounter gestures (*processor);
    show (0);
    auto& dial = ui.controls[0][1]->slider; // Output
    const auto centre = dial.getLocalBounds().getCentre().toFloat();
    probe::mouseDown (dial, centre);
    // The drag opens a gesture on the Output dial's parameter, outputGain, which stays open while
    // the button is held.
    probe::mouseDrag (dial, centre.translated (0, -25));
    ASSERT_EQ (gestures.open ("outputGain"), 1);

    // Destroying the editor mid-drag must close that gesture without any mouse-up.
    window.reset();
    EXPECT_EQ (gestures.open ("outputGain"), 0);
    EXPECT_EQ (gestures.totalOpen(), 0);
}

TEST_F (ShellTest, EqualiserNodeSelectsItsBand)
{
    show (8);
    ASSERT_NE (ui.eqInstrument, nullptr);
    ASSERT_TRUE (ui.eqInstrument->onBandSelected != nullptr);
    // The instrument counts bands from 0, the selector's ids from 1, so band index 3 is id 4.
    ui.eqInstrument->onBandSelected (3);
    EXPECT_EQ (ui.eqBandSelector.getSelectedId(), 4);
    setRaw ("eq.b4.gain", -6.0f);
    probe::pump();
    ASSERT_EQ (ui.eqBandControls.size(), 4u);
    // The second band widget is the gain; it must show the value set on band 4.
    EXPECT_NEAR (ui.eqBandControls[1]->slider.getValue(), -6.0, 1e-3);
    EXPECT_TRUE (shows (*ui.eqBandControls[1]));
}

// One picture of every page, and of every page whose Advanced view differs.
TEST_F (ShellTest, Screenshots)
{
    const char* const names[] { "overview", "tune", "comp", "deess", "sat", "verb",
                                "delay", "drive", "eq", "gate", "ravuz" };
    for (int p = 0; p < 11; ++p)
    {
        for (bool advanced : { false, true })
        {
            // Only pages 1 to 7 and 9 have an Advanced view, so the others are pictured once.
            const bool disclosure = (p >= 1 && p <= 7) || p == 9;
            if (advanced && ! disclosure)
                continue;
            show (p, advanced);
            // Pictures of the page at rest, without a focus ring left by the window's activation.
            juce::Component::unfocusAllComponents();
            probe::pump (120);
            // Names pad the page to two digits, such as shell-04-sat-advanced.
            const auto name = juce::String ("shell-") + juce::String (p).paddedLeft ('0', 2) + "-" + names[p]
                              + (advanced ? "-advanced" : "");
            const auto file = probe::savePng (probe::snapshot (ui), name);
            EXPECT_TRUE (file.existsAsFile()) << name;
        }
    }
}

// A host may send NaN to the band count and the custom mask: the editor reads
// them as the processor does (index 0, an empty mask) instead of converting NaN
// to an integer, which the sanitizer build checks.
TEST_F (ShellTest, NonFiniteBandCountAndMaskReadAsTheProcessorReadsThem)
{
    show (4, true);
    processor->parameters.getParameter ("sat.bands")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    probe::pump (120);
    // With index 0, one band, only item 1 stays enabled.
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ (ui.bandSelector.isItemEnabled (k), k == 1) << "item " << k;

    show (1);
    processor->parameters.getParameter ("tune.customMask")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    probe::pump();
    // A NaN mask reads as empty, so no note button is lit.
    for (int j = 0; j < 12; ++j)
        EXPECT_FALSE (ui.customNotes[(size_t) j].getToggleState()) << "button " << j;

    press (ui.customNotes[2]); // toggling starts from the empty mask
    probe::pump();
    // Button 2 sets bit 2 on the empty mask: 4.
    EXPECT_EQ (raw ("tune.customMask"), 4.0f);
}
