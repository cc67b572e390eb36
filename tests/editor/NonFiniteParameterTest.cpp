// A host may send any float to a parameter, NaN and infinities included. Every
// bound widget must take it without keeping the message thread busy, show a
// finite value and write nothing back to the parameter.

#include "EditorProbe.h"

#include "ExtendedPages/EQGainBank.h"
#include "PluginEditor/Control.h"
#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace juce
{
// The framework's own single-message dispatch (not in its public headers).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

// Dispatches pending messages, at most `limit` of them: true once the queue is empty.
bool settles (int limit = 5000)
{
    for (int n = 0; n < limit; ++n)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return true;
    return false;
}

// Counts the updates of a widget's value while the message loop runs. Past
// `limit` it breaks the cycle once by giving the value a finite number, so a widget
// that keeps rescheduling its own update fails the test instead of hanging it.
// (Counting dispatches alone cannot: one dispatch runs every message that is
// queued while it runs, including the ones it queues itself.)
class UpdateBound : private juce::Value::Listener
{
public:
    explicit UpdateBound (juce::Value& shown, int limit = 1000) : value (shown), limit_ (limit)
    {
        value.addListener (this);
    }
    ~UpdateBound() override { value.removeListener (this); }

    bool exceeded() const noexcept { return updates > limit_; }

private:
    void valueChanged (juce::Value&) override
    {
        if (++updates == limit_ + 1)
            value = 0.0; // once: a value of another type would count as a change again
    }

    juce::Value& value;
    const int limit_;
    int updates = 0;
};

struct NonFiniteParameterTest : public ::testing::Test
{
    std::unique_ptr<ZelVoxProcessor> processor = probe::makeProcessor();
    probe::GestureCounter gestures { *processor };

    juce::RangedAudioParameter& parameter (const char* id) { return *processor->parameters.getParameter (id); }
    float raw (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    // Sends `normalised` as a host does and lets the editor take it; nothing the
    // editor does afterwards may reach the parameter.
    void send (const char* id, float normalised)
    {
        parameter (id).setValueNotifyingHost (normalised);
        gestures.reset();
        const auto before = raw (id);
        EXPECT_TRUE (settles()) << "the message queue never empties";
        EXPECT_EQ (gestures.changes (id), 0);
        EXPECT_EQ (gestures.totalBegins(), 0);
        if (std::isnan (before))
            EXPECT_TRUE (std::isnan (raw (id)));
        else
            EXPECT_EQ (raw (id), before);
    }

    // What a slider shows for the raw value: itself when finite, else the default.
    double expectedShown (const char* id)
    {
        auto& p = parameter (id);
        const auto value = raw (id);
        return std::isfinite (value) ? value : p.convertFrom0to1 (p.getDefaultValue());
    }

    static void expectFiniteText (const juce::String& text)
    {
        EXPECT_FALSE (text.containsIgnoreCase ("nan")) << text;
        EXPECT_FALSE (text.containsIgnoreCase ("inf")) << text;
    }
};
} // namespace

TEST_F (NonFiniteParameterTest, DialListAndSwitchSettleShowFiniteValuesAndWriteNothing)
{
    struct Case
    {
        const char* id;
        Control::Kind kind;
    };
    const Case cases[] = { { "outputGain", Control::dial }, { "comp.ratio", Control::choice }, { "comp.enabled", Control::toggle } };

    for (const auto& c : cases)
    {
        for (const auto value : nonFinite)
        {
            SCOPED_TRACE (juce::String (c.id) + " <- " + juce::String (value));
            parameter (c.id).setValueNotifyingHost (parameter (c.id).getDefaultValue()); // each row starts clean
            Control control (processor->parameters, c.id, "Caption", c.kind, " dB", "tip");
            UpdateBound bound (c.kind == Control::dial     ? control.slider.getValueObject()
                               : c.kind == Control::choice ? control.combo.getSelectedIdAsValue()
                                                           : control.button.getToggleStateValue());
            probe::Window window (control, { 0, 0, 140, 150 });

            send (c.id, value);
            EXPECT_FALSE (bound.exceeded()) << "the widget keeps updating itself";

            switch (c.kind)
            {
                case Control::dial:
                    EXPECT_TRUE (std::isfinite (control.slider.getValue()));
                    EXPECT_DOUBLE_EQ (control.slider.getValue(), expectedShown (c.id));
                    expectFiniteText (control.slider.getTextFromValue (control.slider.getValue()));
                    break;
                case Control::choice:
                    EXPECT_GE (control.combo.getSelectedItemIndex(), 0);
                    EXPECT_LT (control.combo.getSelectedItemIndex(), control.combo.getNumItems());
                    EXPECT_TRUE (control.combo.getText().isNotEmpty());
                    break;
                case Control::toggle:
                default:
                    // A switch shows on or off; it only has to settle and write nothing.
                    break;
            }
        }
    }
}

// NaN on a dial shows its default; the next finite value from the host is shown
// again, and an edit after it reaches the parameter as usual.
TEST_F (NonFiniteParameterTest, DialRecoversFromNaNAndStillEdits)
{
    Control control (processor->parameters, "outputGain", "Output", Control::dial, " dB", "tip");
    UpdateBound bound (control.slider.getValueObject());
    probe::Window window (control, { 0, 0, 140, 150 });

    send ("outputGain", parameter ("outputGain").convertTo0to1 (-6.0f));
    EXPECT_NEAR (control.slider.getValue(), -6.0, 1.0e-4);
    send ("outputGain", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (control.slider.getValue(), 0.0); // the default
    probe::savePng (probe::snapshot (control), "control-dial-nan");
    send ("outputGain", parameter ("outputGain").convertTo0to1 (3.0f));
    EXPECT_NEAR (control.slider.getValue(), 3.0, 1.0e-4);
    EXPECT_FALSE (bound.exceeded()) << "the dial keeps updating itself";

    probe::drag (control.slider, { 70, 50 }, { 70, 20 });
    EXPECT_GT (raw ("outputGain"), 4.0f);
    EXPECT_EQ (gestures.begins ("outputGain"), 1);
    EXPECT_EQ (gestures.totalOpen(), 0);
}

TEST_F (NonFiniteParameterTest, GainFaderSettlesAtZeroAndWritesNothing)
{
    EQGainBank bank (processor->parameters);
    UpdateBound bound (bank.fader (1).getValueObject());
    probe::Window window (bank, { 0, 0, 260, 235 });

    for (const auto value : nonFinite)
    {
        SCOPED_TRACE (value);
        send ("eq.b2.gain", value);
        EXPECT_FALSE (bound.exceeded()) << "the fader keeps updating itself";
        EXPECT_DOUBLE_EQ (bank.fader (1).getValue(), expectedShown ("eq.b2.gain"));
        expectFiniteText (bank.fader (1).getTextFromValue (bank.fader (1).getValue()));
    }
}
