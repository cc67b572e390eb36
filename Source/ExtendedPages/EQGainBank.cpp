/*
 * Builds the strip of per-band gain faders and keeps each fader's enabled state, opacity and help
 * text in step with its band's filter type. The constructor binds each fader to its gain parameter
 * through a SliderBinding and a GestureGuard, then calls tick once. Later type changes appear only
 * when tick runs again, and it touches only a fader whose type code differs from the last one it
 * saw. resized renders the panel, heading and numbered band badges into a double-resolution image
 * that paint copies, and lays the faders out in equal columns.
 */
#include "ExtendedPages/EQGainBank.h"

#include "PluginEditor/EditorStyle.h"
#include "PluginEditor/ParameterHelp.h"

#include <algorithm>
#include <cmath>

using namespace zel_style;

namespace
{
    // Bell, low shelf and high shelf have a gain; pass, notch and off do not.
    bool hasGain (int type) noexcept { return type < 3; }

    // Reduces a raw type value to a code 0..6 by clamping and truncating, so 2.7 gives 2. A
    // missing parameter or a non-finite value counts as type 0, so the fader then stays usable.
    int typeCode (const std::atomic<float>* raw) noexcept
    {
        const float t = raw != nullptr ? raw->load() : 0.0f;
        return std::isfinite (t) ? static_cast<int> (std::clamp (t, 0.0f, 6.0f)) : 0;
    }
} // namespace

juce::String EQGainBank::gainText (double value)
{
    if (! std::isfinite (value))
        value = 0.0;
    // Clamping keeps the product finite. Rounding to tenths and mapping a zero result to +0.0
    // turns -0.04 into "0.0" rather than "-0.0", while 3.46 becomes "3.5".
    const double tenths = std::round (std::clamp (value, -1000.0, 1000.0) * 10.0);
    return juce::String (tenths == 0.0 ? 0.0 : tenths / 10.0, 1);
}

EQGainBank::EQGainBank (juce::AudioProcessorValueTreeState& state)
{
    setName ("Equalizer band gain faders");
    // typeCode never returns -1, so the first tick applies the current type to every fader.
    lastTypes.fill (-1);

    for (size_t b = 0; b < bandCount; ++b)
    {
        const juce::String n (static_cast<int> (b) + 1);
        auto& fader = faders[b];
        // The pointer may be null; typeCode then treats the band as type 0.
        types[b] = state.getRawParameterValue ("eq.b" + n + ".type");

        fader.setName ("EQ band " + n + " gain");
        fader.getProperties().set ("eqGain", true);
        fader.setSliderStyle (juce::Slider::LinearVertical);
        fader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 34, 20);
        fader.setColour (juce::Slider::thumbColourId, eqBandColours[b]);
        fader.setColour (juce::Slider::textBoxTextColourId, ink);
        fader.setColour (juce::Slider::textBoxBackgroundColourId, chassis);
        fader.setColour (juce::Slider::textBoxOutlineColourId, shadow);
        fader.setWantsKeyboardFocus (true);
        fader.setPopupMenuEnabled (true);
        addAndMakeVisible (fader);

        const auto id = "eq.b" + n + ".gain";
        // Without a parameter of this id the fader is still shown but has no gesture and no
        // binding.
        if (auto* parameter = state.getParameter (id))
        {
            gestures[b].setParameter (parameter);
            fader.gesture = &gestures[b];
            attachments[b] = std::make_unique<SliderBinding> (*parameter, fader);
        }
        fader.setNumDecimalPlacesToDisplay (1);
        fader.textFromValueFunction = [] (double value) { return gainText (value); };
        // Redraws the text box with the new formatter now rather than at the next value change.
        fader.updateText();
    }

    tick();
}

EQGainBank::~EQGainBank()
{
    // The attachments go before the faders and would leave an open drag's gesture open.
    for (size_t b = 0; b < bandCount; ++b)
    {
        faders[b].gesture = nullptr;
        gestures[b].release();
    }
}

void EQGainBank::tick()
{
    // Built once, from band 1's help, and shared by every band; each band puts its own number in
    // front.
    static const juce::String help = parameterHelp ("eq.b1.gain");

    for (size_t b = 0; b < bandCount; ++b)
    {
        const int t = typeCode (types[b]);
        // Unchanged bands are skipped, so the enabled state, alpha and help are rewritten only on
        // a type change.
        if (t == lastTypes[b])
            continue;

        lastTypes[b] = t;
        auto& fader = faders[b];
        fader.setEnabled (hasGain (t));
        fader.setAlpha (hasGain (t) ? 1.0f : 0.32f);
        setSliderHelp (fader, "Band " + juce::String (static_cast<int> (b) + 1) + ". " + help
                                  + (hasGain (t) ? " Double-click to reset; Shift for fine adjustment."
                                                 : " This fader is unavailable for the current filter type."));
    }
}

void EQGainBank::resized()
{
    const int w = getWidth(), h = getHeight();
    // Drawn at twice the size and scaled by 2 so it stays sharp on a 2x display; max(1, ...)
    // avoids an empty image at zero size.
    chrome = juce::Image (juce::Image::ARGB, std::max (1, 2 * w), std::max (1, 2 * h), true);
    juce::Graphics g (chrome);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    g.fillAll (chassis);
    panel (g, getLocalBounds().toFloat(), 11.0f, false);
    text (g, "Band gain", { 11, 6, 110, 17 }, 11.0f, ink, true, juce::Justification::centredLeft);
    measurement (g, "+24 / -24 dB", { 117, 6, w - 128, 17 }, 9.0f, muted, juce::Justification::centredRight);

    // Seven equal columns fill the width less a 7 px margin on each side. At width 224 each column
    // is 30 px wide and band 3 (k = 2) starts at x = 67.
    const float columnWidth = static_cast<float> (w - 14) / bandCount;
    for (size_t k = 0; k < bandCount; ++k)
    {
        const float x = 7.0f + static_cast<float> (k) * columnWidth;
        const float centre = x + columnWidth / 2.0f;
        g.setColour (eqBandColours[k]);
        g.fillEllipse (centre - 8.0f, 29.0f, 16.0f, 16.0f);
        text (g, juce::String (static_cast<int> (k) + 1), { static_cast<int> (centre) - 8, 28, 16, 18 }, 10.0f,
              chassis, true, juce::Justification::centred);
        faders[k].setBounds (juce::roundToInt (x), 48, juce::roundToInt (columnWidth), h - 58);
    }
}

void EQGainBank::paint (juce::Graphics& g)
{
    chromeOnScreen.draw (g, chrome, getLocalBounds().toFloat());
}
