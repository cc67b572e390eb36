// The equaliser gain bank in its own window: layout, the faders' help, the
// dimming for band types without gain, edits and their gestures.

#include <gtest/gtest.h>

#include "EditorProbe.h"
#include "ExtendedPages/EQGainBank.h"
#include "PluginEditor/EditorStyle.h"
#include "PluginEditor/ParameterHelp.h"
#include "PluginProcessor/PluginProcessor.h"

#include <limits>

namespace
{
// Builds an EQGainBank on a processor's parameters in a 260 × 235 window and checks its seven
// faders through their properties, tooltips, value boxes and pixels at twice scale. Every
// parameter change goes through set, which pumps the message loop so the bank has seen it; a band
// type change also needs bank->tick before the fader's enabled state, alpha and help follow. A
// probe::GestureCounter on the processor shows that each edit opens and closes its gesture. The
// two strings are the tails that end each fader's tooltip, after its band number and the
// parameter's help.
const juce::String usable = " Double-click to reset; Shift for fine adjustment.";
const juce::String unusable = " This fader is unavailable for the current filter type.";

class EQGainBankTest : public ::testing::Test
{
protected:
    // The processor already exists from its member initialiser; one pump lets pending messages for
    // the new window run before a test reads anything.
    void SetUp() override
    {
        bank = std::make_unique<EQGainBank> (processor->parameters);
        window = std::make_unique<probe::Window> (*bank, juce::Rectangle<int> { 0, 0, 260, 235 });
        probe::pump();
    }

    // The window goes before the bank it shows, and both go before the processor whose parameters
    // the bank uses.
    void TearDown() override
    {
        window.reset();
        bank.reset();
    }

    void set (const juce::String& id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        probe::pump();
    }

    // Reads the raw value in real units without rounding or checking, so a NaN comes back as NaN.
    float get (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }

    // The value box is the first Label among the fader's children; a fader without one throws,
    // which fails the test.
    static juce::Label& valueBox (juce::Slider& fader)
    {
        for (auto* child : fader.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return *label;
        throw std::runtime_error ("the fader has no value box");
    }

    // Pixels in the fader's column that carry the band's own colour (thumb outline and line).
    int pixelsInBandColour (int band)
    {
        // Taken at scale 2, so the fader's bounds are doubled to find its pixels.
        const auto picture = probe::snapshot (*bank, 2.0f);
        const auto area = bank->fader (band).getBounds() * 2;
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += probe::near (probe::pixel (picture, x, y), zel_style::eqBandColours[static_cast<size_t> (band)], 12) ? 1 : 0;
        return count;
    }

    std::unique_ptr<ZelVoxProcessor> processor = probe::makeProcessor();
    std::unique_ptr<EQGainBank> bank;
    std::unique_ptr<probe::Window> window;
};
} // namespace

TEST_F (EQGainBankTest, SevenFadersInTheirColumnsWithHelpAndOneDecimal)
{
    // Every fader's tooltip is built from band 1's help text, so one text serves all seven.
    const auto help = parameterHelp ("eq.b1.gain");
    ASSERT_TRUE (help.isNotEmpty());
    probe::savePng (probe::snapshot (*bank, 2.0f), "eq-gain-bank");

    for (int b = 0; b < 7; ++b)
    {
        SCOPED_TRACE (b);
        auto& fader = bank->fader (b);
        EXPECT_EQ (fader.getName(), "EQ band " + juce::String (b + 1) + " gain");
        EXPECT_TRUE (static_cast<bool> (fader.getProperties()["eqGain"]));
        // Columns spread 246 units over seven: band 0 at x 7, band 1 at 7 + 35.1 ≈ 42, band 6 at 7
        // + 210.9 ≈ 218, each 35 wide and 177 high from y 48.
        EXPECT_EQ (fader.getBounds(), juce::Rectangle<int> (juce::roundToInt (7.0f + static_cast<float> (b) * 246.0f / 7.0f), 48, 35, 177));
        EXPECT_TRUE (fader.isEnabled());
        EXPECT_EQ (fader.getAlpha(), 1.0f);
        // Band number, help, then the usable tail; the value box must carry the same text.
        const auto tip = "Band " + juce::String (b + 1) + ". " + help + usable;
        EXPECT_EQ (fader.getTooltip(), tip);
        EXPECT_EQ (valueBox (fader).getTooltip(), tip);
        EXPECT_EQ (valueBox (fader).getText(), "0.0");
    }

    // Values show with one decimal: 3.24 rounds to 3.2, and -0.04 shows as 0.0 with no minus sign.
    const std::pair<float, const char*> texts[] = { { -3.5f, "-3.5" }, { 12.0f, "12.0" }, { 3.24f, "3.2" },
                                                     { -0.04f, "0.0" }, { 24.0f, "24.0" } };
    for (const auto& [value, shown] : texts)
    {
        set ("eq.b2.gain", value);
        EXPECT_EQ (valueBox (bank->fader (1)).getText(), shown) << value;
    }
}

TEST_F (EQGainBankTest, HighPassDimsTheFaderAndChangesItsHelpAndBellRestoresIt)
{
    // Before any change, band 2's column shows its colour.
    ASSERT_GT (pixelsInBandColour (2), 0);

    set ("eq.b3.type", 3.0f); // High Pass
    bank->tick();
    auto& fader = bank->fader (2);
    EXPECT_FALSE (fader.isEnabled());
    // Dimmed to about 0.32 opacity.
    EXPECT_NEAR (fader.getAlpha(), 0.32f, 0.005f);
    EXPECT_TRUE (fader.getTooltip().endsWith (unusable));
    EXPECT_TRUE (fader.getTooltip().startsWith ("Band 3. "));
    EXPECT_EQ (valueBox (fader).getTooltip(), fader.getTooltip());
    // Band 2 loses its colour entirely while band 3 beside it keeps its own.
    EXPECT_EQ (pixelsInBandColour (2), 0);
    EXPECT_GT (pixelsInBandColour (3), 0);
    probe::savePng (probe::snapshot (*bank, 2.0f), "eq-gain-bank-high-pass");

    // Each type without a gain dims it; the shelves and bell keep it.
    for (int type = 0; type <= 6; ++type)
    {
        set ("eq.b3.type", static_cast<float> (type));
        bank->tick();
        // Types 0 to 2 keep the fader enabled; types 3 to 6 disable it.
        EXPECT_EQ (fader.isEnabled(), type < 3) << type;
    }

    set ("eq.b3.type", 0.0f); // Bell
    bank->tick();
    EXPECT_TRUE (fader.isEnabled());
    EXPECT_EQ (fader.getAlpha(), 1.0f);
    EXPECT_TRUE (fader.getTooltip().endsWith (usable));
    EXPECT_EQ (valueBox (fader).getTooltip(), fader.getTooltip());
    // Back to bell, the colour returns.
    EXPECT_GT (pixelsInBandColour (2), 0);
}

TEST_F (EQGainBankTest, EditsAreGesturesAndDoubleClickResets)
{
    // Counts begin, end and change calls per parameter from this point on.
    probe::GestureCounter gestures (*processor);
    auto& fader = bank->fader (3);

    // Typing 5 into the value box.
    valueBox (fader).setText ("5", juce::sendNotificationSync);
    // The typed 5 is written as 5 dB and the box reformats it to one decimal.
    EXPECT_NEAR (get ("eq.b4.gain"), 5.0f, 0.001f);
    EXPECT_EQ (valueBox (fader).getText(), "5.0");
    // One begin and nothing left open: the typed edit is a complete gesture.
    EXPECT_EQ (gestures.begins ("eq.b4.gain"), 1);
    EXPECT_EQ (gestures.open ("eq.b4.gain"), 0);

    // A double-click 17 units across, inside the fader, resets the gain to 0 and leaves no gesture
    // open.
    probe::doubleClick (fader, { 17.0f, 40.0f });
    EXPECT_EQ (get ("eq.b4.gain"), 0.0f);
    EXPECT_EQ (valueBox (fader).getText(), "0.0");
    EXPECT_EQ (gestures.open ("eq.b4.gain"), 0);

    // A drag up raises the gain; Shift makes the same travel finer.
    const juce::Point<float> start { 17.0f, 78.0f };
    // Twenty units up from a point inside the fader; the gain is reset to 0 before the Shift drag
    // so both drags start equal.
    probe::drag (fader, start, start + juce::Point<float> (0.0f, -20.0f));
    const float coarse = get ("eq.b4.gain");
    set ("eq.b4.gain", 0.0f);
    probe::drag (fader, start, start + juce::Point<float> (0.0f, -20.0f), 8, juce::ModifierKeys::shiftModifier);
    const float fine = get ("eq.b4.gain");
    EXPECT_GT (fine, 0.0f);
    // Shift must cover less than half the coarse change for the same travel.
    EXPECT_LT (fine, 0.5f * coarse);
    EXPECT_EQ (gestures.totalOpen(), 0);
    // No parameter but band 4's gain saw a gesture.
    EXPECT_EQ (gestures.totalBegins(), gestures.begins ("eq.b4.gain"));
}

// The editor closes (the bank goes) while a fader is held: its gesture ends.
TEST_F (EQGainBankTest, DestroyedMidDragEndsTheGesture)
{
    probe::GestureCounter gestures (*processor);
    const juce::Point<float> start { 17.0f, 78.0f };
    // The final false leaves the button held, which the single open gesture confirms.
    probe::drag (bank->fader (0), start, start + juce::Point<float> (0.0f, -30.0f), 4, {}, false);
    EXPECT_EQ (gestures.open ("eq.b1.gain"), 1);
    window.reset();
    // Destruction alone must end the gesture, exactly once.
    bank.reset();
    EXPECT_EQ (gestures.open ("eq.b1.gain"), 0);
    EXPECT_EQ (gestures.ends ("eq.b1.gain"), 1);
    // Clears the held modifiers the unfinished drag left in the framework's global state, so later
    // tests start with no button pressed.
    juce::ModifierKeys::currentModifiers = {};
}

// A host may send a gain that is not a number: the box shows the 0.0 the
// equaliser applies and the fader draws at 0 dB.
TEST_F (EQGainBankTest, NonFiniteGainShowsAsZero)
{
    // Sets the normalised value directly, since set would pass NaN through convertTo0to1.
    processor->parameters.getParameter ("eq.b2.gain")->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    probe::pump();
    ASSERT_TRUE (std::isnan (get ("eq.b2.gain")));
    // The box shows 0.0 for NaN, and gainText gives the same for infinity.
    EXPECT_EQ (valueBox (bank->fader (1)).getText(), "0.0");
    EXPECT_EQ (EQGainBank::gainText (std::numeric_limits<double>::infinity()), "0.0");
    probe::savePng (probe::snapshot (*bank, 2.0f), "eq-gain-bank-non-finite");
    // The fader still draws in its band's colour.
    EXPECT_GT (pixelsInBandColour (1), 0);
}
