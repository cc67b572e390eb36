/*
 * Draws the editor's widgets in the zel_style palette. The constructor sets the colour ids once,
 * and each draw override paints one kind of widget. A disabled widget is drawn inside a 40 %
 * transparency layer by the scoped DisabledLayer, and widgets with keyboard focus get a phosphor
 * ring. The properties moduleTab, effectIcon and eqGain, set on components elsewhere, choose the
 * tab, icon and compact-gain-slider variants; other sliders and labels fall back to the stock
 * drawing.
 */
#include "PluginEditor/ZelLook.h"

#include "EffectIcons/EffectIcons.h"
#include "PluginEditor/EditorStyle.h"

#include <cmath>

using namespace zel_style;

namespace
{
// Draws the rest of a disabled widget at 40 % opacity for as long as it lives.
struct DisabledLayer
{
    // active is stored so that the destructor ends exactly the layer the constructor began; begin
    // and end calls must pair.
    DisabledLayer (juce::Graphics& graphics, bool enabled) : g (graphics), active (! enabled)
    {
        if (active)
            g.beginTransparencyLayer (0.4f);
    }
    ~DisabledLayer()
    {
        if (active)
            g.endTransparencyLayer();
    }
    juce::Graphics& g;
    const bool active;
};

bool hasKeyboardFocus (const juce::Component& c)
{
    // true also counts focus held by a child, such as a slider's text box.
    return c.hasKeyboardFocus (true);
}
} // namespace

ZelLook::ZelLook()
{
    const std::pair<int, juce::Colour> palette[] {
        { juce::Slider::textBoxTextColourId, ink },
        { juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack },
        { juce::Slider::textBoxOutlineColourId, shadow },
        { juce::ComboBox::backgroundColourId, panelFace },
        { juce::ComboBox::textColourId, ink },
        { juce::ComboBox::outlineColourId, shadow },
        { juce::ComboBox::arrowColourId, accent },
        { juce::PopupMenu::backgroundColourId, panelFace },
        { juce::PopupMenu::textColourId, ink },
        { juce::PopupMenu::highlightedBackgroundColourId, toggledFace },
        { juce::PopupMenu::highlightedTextColourId, ink },
        { juce::TextEditor::backgroundColourId, chassis },
        { juce::TextEditor::textColourId, ink },
        { juce::TextEditor::highlightColourId, accent.withAlpha (0.22f) },
        { juce::TextEditor::highlightedTextColourId, ink },
        { juce::TextEditor::focusedOutlineColourId, accent },
        { juce::TooltipWindow::backgroundColourId, panelFace },
        { juce::TooltipWindow::textColourId, ink },
        { juce::TooltipWindow::outlineColourId, shadow },
        { juce::ScrollBar::backgroundColourId, chassis },
        { juce::ScrollBar::thumbColourId, shadow.brighter (0.3f) },
    };
    for (const auto& [id, colour] : palette)
        setColour (id, colour);
}

ZelLook::~ZelLook() = default;

void ZelLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                                    bool down)
{
    // Declared first, so the layer covers all the drawing in this function and ends when it
    // returns.
    const DisabledLayer layer (g, button.isEnabled());
    // A disabled button ignores hover and press, so it never changes its look under the mouse.
    if (! button.isEnabled())
        highlighted = down = false;

    const auto r = button.getLocalBounds().reduced (1).toFloat();
    const auto on = button.getToggleState();
    // Priority is toggled, then pressed, then hovered, then plain.
    const auto fill = on ? toggledFace : down ? chassis : highlighted ? hoverFace : light;
    // Tabs carry moduleTab and get radius 6; a missing property reads as void, which converts to
    // false, giving 7.
    const auto radius = (bool) button.getProperties()["moduleTab"] ? 6.0f : 7.0f;

    g.setColour (fill);
    g.fillRoundedRectangle (r, radius);
    g.setColour (on ? accent.withAlpha (0.75f) : shadow);
    g.drawRoundedRectangle (r.reduced (0.5f), radius, 1.0f);

    if (hasKeyboardFocus (button))
    {
        g.setColour (phosphor);
        // The focus ring uses radius 7 on every button, tabs included.
        g.drawRoundedRectangle (r.reduced (0.5f), 7.0f, 1.4f);
    }
}

juce::Font ZelLook::getTextButtonFont (juce::TextButton&, int)
{
    return face (13.0f, true);
}

void ZelLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Disabled text is muted at 50 %, toggled text is accent, and otherwise it is ink.
    const auto colour = button.isEnabled() ? (button.getToggleState() ? accent : ink) : muted.withAlpha (0.5f);
    const auto& icon = button.getProperties()["effectIcon"];

    if (! icon.isVoid())
    {
        // effectIcon holds the icon index. The icon sits at x 8 and the caption starts at x 29,
        // with 3 px kept free on the right; a 120 px wide tab gives a text box 88 px wide.
        zel_icons::draw (g, (int) icon, { 8.0f, 10.0f, 16.0f, 16.0f }, colour);
        text (g, button.getButtonText(), { 29, 0, juce::jmax (0, button.getWidth() - 32), button.getHeight() }, 11.5f,
              colour, true, juce::Justification::centredLeft);
        return;
    }
    text (g, button.getButtonText(), button.getLocalBounds().reduced (8, 0), 12.5f, colour, true,
          juce::Justification::centred);
}

void ZelLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const DisabledLayer layer (g, button.isEnabled());
    if (! button.isEnabled())
        highlighted = false;

    const auto on = button.getToggleState();
    const auto x = 0, y = 0, w = button.getWidth(), h = button.getHeight();
    const auto cy = y + h / 2;

    g.setColour (on ? switchOnTrack : shadow);
    // The track is 34 × 18 starting at x 3. The 12 px knob sits at x 6 when off and at x 22 when
    // on, so it stays inside the track (3 to 37).
    g.fillRoundedRectangle ((float) (x + 3), (float) (cy - 9), 34.0f, 18.0f, 9.0f);
    g.setColour (on ? phosphor : muted);
    g.fillEllipse ((float) (x + 3 + (on ? 19 : 3)), (float) (cy - 6), 12.0f, 12.0f);

    auto caption = button.getButtonText();
    // An "Enabled" caption is replaced by the state it stands for.
    if (caption == "Enabled")
        caption = on ? "Active" : "Bypassed";
    // The caption starts at x 46, just past the track.
    text (g, caption, { x + 46, y, juce::jmax (0, w - 46), h }, 11.5f, on ? ink : muted, true,
          juce::Justification::centredLeft);

    // The outline shows on hover as well as on keyboard focus.
    if (highlighted || hasKeyboardFocus (button))
    {
        g.setColour (accent);
        g.drawRoundedRectangle (button.getLocalBounds().toFloat().reduced (0.5f), 6.0f, 1.0f);
    }
}

juce::Font ZelLook::getPopupMenuFont()
{
    return face (14.0f);
}

void ZelLook::drawComboBox (juce::Graphics& g, int w, int h, bool isButtonDown, int, int, int, int, juce::ComboBox&)
{
    panel (g, { 1.0f, 2.0f, (float) w - 2.0f, (float) h - 4.0f }, 9.0f, true);
    if (isButtonDown)
    {
        g.setColour (accent.withAlpha (0.08f));
        // While the popup button is held, a faint accent wash covers the box.
        g.fillRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 9.0f);
    }

    juce::Path arrow;
    // An 8 px wide chevron from w − 23 to w − 15, with its tip at 57 % of the height.
    arrow.startNewSubPath ((float) w - 23.0f, 0.46f * (float) h);
    arrow.lineTo ((float) w - 19.0f, 0.57f * (float) h);
    arrow.lineTo ((float) w - 15.0f, 0.46f * (float) h);
    g.setColour (muted);
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font ZelLook::getComboBoxFont (juce::ComboBox&)
{
    return face (13.0f, true);
}

void ZelLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text starts at x 12 and ends at w − 32, which leaves room on the right for the chevron
    // at w − 23.
    label.setBounds (12, 1, box.getWidth() - 44, box.getHeight() - 2);
    setLabelFont (label, face (12.5f, true));
}

void ZelLook::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());
    // Only labels that belong to a slider (its text box) get the framed look; any other label is
    // drawn the stock way.
    if (slider == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    // eqGain sliders get a narrower padding (1 px instead of 4 px) and a 9.5 pt font instead of
    // 12.
    const auto compact = (bool) slider->getProperties()["eqGain"];
    const auto r = label.getLocalBounds().toFloat().reduced (0.6f);
    g.setColour (chassis);
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (shadow);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    // While the label is being edited only the frame is drawn, and the text editor shows the text.
    if (label.isBeingEdited())
        return;
    measurement (g, label.getText(), label.getLocalBounds().reduced (compact ? 1 : 4, 0), compact ? 9.5f : 12.0f, ink,
                 juce::Justification::centred);
}

juce::Font ZelLook::getLabelFont (juce::Label& label)
{
    // Labels that hasOwnFont accepts keep their own font; all others get face (13).
    return hasOwnFont (label) ? label.getFont() : face (13.0f);
}

void ZelLook::drawLinearSlider (juce::Graphics& g, int x, int y, int w, int h, float position, float minimum,
                                float maximum, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only sliders marked eqGain are drawn here; every other linear slider uses the stock V4 look.
    if (! (bool) slider.getProperties()["eqGain"])
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, w, h, position, minimum, maximum, style, slider);
        return;
    }

    const auto colour = slider.findColour (juce::Slider::thumbColourId);
    const auto cx = (float) x + (float) w / 2.0f;
    const auto zero = (float) y + (float) h / 2.0f;

    g.setColour (shadow);
    g.fillRoundedRectangle (cx - 2.0f, (float) y, 4.0f, (float) h, 2.0f);
    g.setColour (colour.withAlpha (0.55f));
    // The bar fills between the vertical centre and the thumb, in either direction; the extra 1 px
    // keeps it visible when the thumb sits at the centre.
    g.fillRoundedRectangle (cx - 2.0f, juce::jmin (zero, position), 4.0f, std::abs (position - zero) + 1.0f, 2.0f);

    // Rounded to whole pixels, so the 1 px line stays sharp.
    const auto zeroY = (float) std::round (zero);
    g.setColour (muted.withAlpha (0.6f));
    g.drawLine (cx - 8.0f, zeroY, cx + 8.0f, zeroY);

    const juce::Rectangle<float> thumb (cx - 9.0f, position - 4.0f, 18.0f, 8.0f);
    g.setColour (light);
    g.fillRoundedRectangle (thumb, 2.0f);
    g.setColour (colour);
    g.drawRoundedRectangle (thumb.reduced (0.5f), 2.0f, 1.0f);
    const auto thumbY = (float) std::round (position);
    g.drawLine (cx - 5.0f, thumbY, cx + 5.0f, thumbY);

    if (hasKeyboardFocus (slider))
    {
        g.setColour (phosphor);
        g.drawRoundedRectangle (thumb.expanded (2.0f), 3.0f, 1.0f);
    }
}

void ZelLook::drawRotarySlider (juce::Graphics& g, int x, int y, int w, int h, float p, float a0, float a1,
                                juce::Slider& slider)
{
    // A 12 px margin on each side of the knob holds the value arc at r + 5 and the focus ring at r
    // + 10.
    const auto d = (float) (juce::jmin (w, h) - 24);
    const juce::Rectangle<float> knob ((float) x + ((float) w - d) / 2.0f, (float) y + ((float) h - d) / 2.0f, d, d);
    const auto r = d / 2.0f;
    const auto centre = knob.getCentre();

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, r + 5.0f, r + 5.0f, 0.0f, a0, a1, true);
    g.setColour (shadow);
    g.strokePath (track, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The angle moves linearly from a0 at p = 0 to a1 at p = 1.
    const auto a = a0 + p * (a1 - a0);
    juce::Path value;
    value.addCentredArc (centre.x, centre.y, r + 5.0f, r + 5.0f, 0.0f, a0, a, true);
    g.setColour (accent);
    g.strokePath (value, juce::PathStrokeType (2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (light);
    g.fillEllipse (knob);
    g.setColour (shadow.brighter (0.15f));
    g.drawEllipse (knob.reduced (0.5f), 1.0f);

    // Angles run clockwise from twelve o'clock, so x uses sin and y uses minus cos.
    const auto towards = [&] (float k) { return centre + juce::Point<float> (k * std::sin (a), -k * std::cos (a)); };
    g.setColour (ink);
    // The pointer runs from 43 % of the radius to 8 px short of the knob's edge.
    g.drawLine ({ towards (0.43f * r), towards (r - 8.0f) }, 2.2f);

    if (hasKeyboardFocus (slider))
    {
        g.setColour (phosphor);
        g.drawEllipse (knob.expanded (10.0f), 1.2f);
    }
}

juce::Label* ZelLook::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // The text box shows the slider's tooltip, and so does its editor once it opens.
    box->setTooltip (slider.getTooltip());
    // SafePointer, so that if the slider has been deleted before an editor opens, the tooltip step
    // is skipped.
    juce::Component::SafePointer<juce::Slider> owner (&slider);
    box->onEditorShow = [box, owner]
    {
        if (owner != nullptr)
            if (auto* editor = box->getCurrentTextEditor())
                editor->setTooltip (owner->getTooltip());
    };
    return box;
}
