// Pictures of every widget kind ZelLook draws, in each state, checked by sampling
// the palette at a few points of the drawn geometry (never whole images).

#include "EditorProbe.h"

#include "EffectIcons/EffectIcons.h"
#include "PluginEditor/Control.h"
#include "PluginEditor/EditorStyle.h"
#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zel_style;

namespace
{
// Colour of `colour` drawn at `opacity` over `background` (a disabled widget's layer).
juce::Colour over (juce::Colour background, juce::Colour colour, float opacity)
{
    // Interpolating by `opacity` moves that fraction of the way from background to colour: at 0.4
    // a layer drawn at 40% alpha over an opaque background.
    return background.interpolatedWith (colour, opacity);
}

// A pixel's distance to a colour, summed over the channels.
int distance (juce::Colour a, juce::Colour b)
{
    // Sum of absolute RGB differences, 0 to 765, alpha ignored; the tests use it only to ask which
    // of two colours a pixel is nearer to.
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
           + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

// One sample: where in which component, and the colour the look promises there.
// A sample on a thin anti-aliased line gives the colour it must be nearer to than
// to the colour underneath (`instead`); a sample on a fill leaves `instead` empty.
struct Sample
{
    // expectSamples maps `at` through this component into panel coordinates, so samples can be
    // written in each widget's own space.
    juce::Component* component;
    juce::Point<float> at; // in the component's local coordinates
    juce::Colour expected;
    const char* what;
    // A default Colour is transparent; expectSamples takes that as "compare within tolerance"
    // instead of "nearer than".
    juce::Colour instead = {};
};

// Every widget kind in every state, laid out like an editor page.
struct WidgetPanel : public juce::Component
{
    // Each Control is built from the processor's parameter state, a parameter ID, a caption and a
    // kind; the tests later reach into its slider, button and combo members.
    explicit WidgetPanel (juce::AudioProcessorValueTreeState& state)
        : dialMid (state, "outputGain", "Output", Control::dial, " dB", {}),
          dialMin (state, "comp.threshold", "Threshold", Control::dial, " dB", {}),
          dialMax (state, "verb.mix", "Reverb mix", Control::dial, " %", {}),
          dialFocused (state, "inputGain", "Input", Control::dial, " dB", {}),
          list (state, "comp.ratio", "Ratio", Control::choice, {}, {}),
          listDisabled (state, "comp.knee", "Knee", Control::choice, {}, {}),
          switchOn (state, "comp.enabled", "Enabled", Control::toggle, {}, {}),
          switchOff (state, "deess.enabled", "Enabled", Control::toggle, {}, {}),
          switchDisabled (state, "delay.sync", "Tempo sync", Control::toggle, {}, {}),
          switchCaption (state, "gate.learn", "Learn noise", Control::toggle, {}, {})
    {
        for (auto* c : { &dialMid, &dialMin, &dialMax, &dialFocused, &list, &listDisabled, &switchOn, &switchOff,
                         &switchDisabled, &switchCaption })
            addAndMakeVisible (c);

        // Synchronous notifications make the value changes land before the first snapshot; minimum
        // and maximum put the value angle at the start and end of the dial's sweep, so one dial
        // has no arc and the other no track.
        dialMin.slider.setValue (dialMin.slider.getMinimum(), juce::sendNotificationSync);
        dialMax.slider.setValue (dialMax.slider.getMaximum(), juce::sendNotificationSync);
        switchOn.button.setToggleState (true, juce::sendNotificationSync);
        // listDisabled is both disabled and faded to 0.36, while switchDisabled is only disabled;
        // the switch test still expects its colours at 0.4 opacity.
        listDisabled.setEnabled (false);
        listDisabled.setAlpha (0.36f);
        switchDisabled.setEnabled (false);

        for (auto* b : { &resting, &toggled, &disabled, &hovered, &pressed })
        {
            addAndMakeVisible (b);
            // The nested choice names the five buttons Load, Advanced, Save, Reload and Open
            // controls in loop order.
            b->setButtonText (b == &resting ? "Load" : b == &toggled ? "Advanced" : b == &disabled ? "Save"
                              : b == &hovered                        ? "Reload"
                                                                     : "Open controls");
        }
        toggled.setToggleState (true, juce::dontSendNotification);
        disabled.setEnabled (false);

        // Each tab carries "moduleTab" and an "effectIcon" index; 0, 8 and 10 are the icons the
        // icon test renders as the Overview cards, the ZelEQ slots and the Ravuz leaf.
        for (int i = 0; i < 3; ++i)
        {
            auto& tab = tabs[(size_t) i];
            addAndMakeVisible (tab);
            tab.setButtonText (juce::StringArray { "Overview", "ZelEQ", "Ravuz" }[i]);
            tab.getProperties().set ("moduleTab", true);
            tab.getProperties().set ("effectIcon", juce::Array<int> { 0, 8, 10 }[i]);
        }
        // Tab 1 is the selected tab whose face and icon colour the button test samples.
        tabs[1].setToggleState (true, juce::dontSendNotification);

        // 0, +12 and -18 dB give one fader at the centre and one above and one below it, so the
        // fader test sees both fill directions; the 0 dB one is too close to zero for level
        // samples.
        const float gains[] { 0.0f, 12.0f, -18.0f };
        for (int i = 0; i < 3; ++i)
        {
            auto& fader = faders[(size_t) i];
            addAndMakeVisible (fader);
            fader.setSliderStyle (juce::Slider::LinearVertical);
            fader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 44, 18);
            fader.setRange (-24.0, 24.0, 0.01);
            fader.setValue (gains[i], juce::dontSendNotification);
            fader.getProperties().set ("eqGain", true);
            // Thumb colours are band colours 0, 2 and 4; the fader test reads the same indices
            // back.
            fader.setColour (juce::Slider::thumbColourId, eqBandColours[(size_t) i * 2]);
        }
        // Matches the 1120 x 620 window the fixture opens, so panel coordinates equal image
        // pixels.
        setSize (1120, 620);
    }

    // Rows from the top: dials at y 20 on a 150 pitch (dialFocused at x 480), the two lists at x
    // 630 and 790, switches at y 190, buttons at y 260, tabs at y 310, and faders from x 700
    // beside the switches.
    void resized() override
    {
        const int dialW = 140, dialH = 150;
        int x = 30;
        for (auto* c : { &dialMid, &dialMin, &dialMax, &dialFocused })
        {
            c->setBounds (x, 20, dialW, dialH);
            x += dialW + 10;
        }
        list.setBounds (x, 20, 150, 90);
        listDisabled.setBounds (x + 160, 20, 150, 90);
        x = 30;
        for (auto* c : { &switchOn, &switchOff, &switchDisabled, &switchCaption })
        {
            c->setBounds (x, 190, 160, 50);
            x += 170;
        }
        x = 30;
        for (auto* b : { &resting, &toggled, &disabled, &hovered, &pressed })
        {
            b->setBounds (x, 260, 120, 34);
            x += 130;
        }
        x = 30;
        for (auto& tab : tabs)
        {
            tab.setBounds (x, 310, 92, 36);
            x += 100;
        }
        x = 700;
        for (auto& fader : faders)
        {
            fader.setBounds (x, 190, 50, 200);
            x += 60;
        }
    }

    void paint (juce::Graphics& g) override
    {
        // Background, then four panels with a corner radius and an inset flag, a row of every
        // icon, and a caption and a measurement at the bottom; the panel rectangles are fields so
        // the panel test can sample them.
        g.fillAll (chassis);
        panel (g, raised.toFloat(), 21.0f, false);
        panel (g, inset.toFloat(), 9.0f, true);
        panel (g, narrow.toFloat(), 12.0f, false);
        panel (g, low.toFloat(), 12.0f, false);
        for (int i = 0; i < zel_icons::iconCount; ++i)
            zel_icons::draw (g, i, iconBox (i).toFloat(), accent);
        text (g, "Caption", { 30, 580, 200, 20 }, 12.0f, muted, true);
        measurement (g, "-12.5 dB", { 240, 580, 200, 20 }, 12.0f, ink);
    }

    static juce::Rectangle<int> iconBox (int i) { return { 30 + i * 56, 520, 48, 48 }; }

    // raised and inset are 240 x 130, large enough for corner marks; narrow is only 190 wide and
    // low only 90 high, so the panel test expects none on them.
    const juce::Rectangle<int> raised { 30, 370, 240, 130 }, inset { 290, 370, 240, 130 },
        narrow { 550, 370, 190, 130 }, low { 760, 410, 300, 90 };

    Control dialMid, dialMin, dialMax, dialFocused, list, listDisabled, switchOn, switchOff, switchDisabled,
        switchCaption;
    juce::TextButton resting, toggled, disabled, hovered, pressed;
    std::array<juce::TextButton, 3> tabs;
    std::array<juce::Slider, 3> faders;
};

// Members are built in order, processor, panel on its parameters, window showing the panel, and
// destroyed in reverse, so the window goes first and the processor outlives the widgets bound to
// it.
struct WidgetPanelFixture : public ::testing::Test
{
    std::unique_ptr<ZelVoxProcessor> processor = probe::makeProcessor();
    WidgetPanel widgets { processor->parameters };
    probe::Window window { widgets, { 0, 0, 1120, 620 } };

    // Where a dial draws: its knob centre, knob radius and the angles of a value.
    struct DialGeometry
    {
        juce::Point<float> centre;
        // Angles are radians clockwise from twelve o'clock; a0 and a1 are the sweep's ends and a
        // is the current value's angle.
        float r, a0, a1, a;
        juce::Point<float> at (float angle, float distance) const
        {
            // sin gives x and -cos gives y, so angle 0 at distance 10 is centre + (0, -10), ten
            // pixels straight up, and pi is straight down.
            return centre + juce::Point<float> (distance * std::sin (angle), -distance * std::cos (angle));
        }
    };

    static DialGeometry geometryOf (juce::Slider& s)
    {
        const auto area = s.getLookAndFeel().getSliderLayout (s).sliderBounds.toFloat();
        // Knob diameter is the slider area's shorter side less 24; an area of 140 x 100 gives d =
        // 76 and r = 38.
        const auto d = juce::jmin (area.getWidth(), area.getHeight()) - 24.0f;
        const auto rotary = s.getRotaryParameters();
        // p is the value's proportion along the range, so a = a0 + p (a1 - a0): a0 at the minimum,
        // a1 at the maximum.
        const auto p = (float) s.valueToProportionOfLength (s.getValue());
        return { area.getCentre(), d / 2.0f, rotary.startAngleRadians, rotary.endAngleRadians,
                 rotary.startAngleRadians + p * (rotary.endAngleRadians - rotary.startAngleRadians) };
    }

    // `tolerance` applies per channel to fill samples only; line samples use the nearer-than test
    // instead.
    void expectSamples (const juce::Image& image, const std::vector<Sample>& samples, int tolerance = 8)
    {
        for (const auto& s : samples)
        {
            // The image is a snapshot of the whole panel, so converting to panel coordinates and
            // rounding gives the pixel to read.
            const auto p = widgets.getLocalPoint (s.component, s.at).roundToInt();
            const auto actual = probe::pixel (image, p.x, p.y);
            const auto ok = s.instead.isTransparent() ? probe::near (actual, s.expected, tolerance)
                                                      : distance (actual, s.expected) < distance (actual, s.instead);
            EXPECT_TRUE (ok) << s.what << " at " << p.toString() << ": " << probe::describe (actual) << ", expected "
                             << probe::describe (s.expected);
        }
    }
};
} // namespace

TEST_F (WidgetPanelFixture, DialsDrawTrackValueArcKnobPointerAndFocusRing)
{
    // Focus is given first; it is the only dial whose focus ring the samples expect.
    ASSERT_TRUE (probe::focus (widgets.dialFocused.slider));
    const auto image = probe::snapshot (widgets);
    probe::savePng (image, "widgets-panel");

    std::vector<Sample> samples;
    for (auto* dial : { &widgets.dialMid, &widgets.dialMin, &widgets.dialMax, &widgets.dialFocused })
    {
        auto& s = dial->slider;
        const auto g = geometryOf (s);
        samples.push_back ({ &s, g.centre, light, "knob face" });
        // Sampled along the value angle at 0.43r plus half of (0.57r - 8); for r = 38 that is
        // about 23 px from the centre.
        samples.push_back ({ &s, g.at (g.a, 0.43f * g.r + 0.5f * (0.57f * g.r - 8.0f)), ink, "pointer", light });
        // Arc and track are sampled only where they span more than 0.3 rad, at their angular
        // midpoints 5 px beyond the knob's edge; dialMin gets no arc sample and dialMax no track
        // sample.
        if (g.a > g.a0 + 0.3f)
            samples.push_back ({ &s, g.at (0.5f * (g.a0 + g.a), g.r + 5.0f), accent, "value arc" });
        if (g.a < g.a1 - 0.3f)
            samples.push_back ({ &s, g.at (0.5f * (g.a + g.a1), g.r + 5.0f), shadow, "track", chassis });
        // Straight below the knob, 10 px beyond its edge: phosphor on the focused dial, plain
        // chassis on the others.
        if (dial == &widgets.dialFocused)
            samples.push_back ({ &s, g.at (juce::MathConstants<float>::pi, g.r + 10.0f), phosphor, "focus ring", chassis });
        else
            samples.push_back ({ &s, g.at (juce::MathConstants<float>::pi, g.r + 10.0f), chassis, "no focus ring" });
    }
    // A wider tolerance of 12 is passed for these samples.
    expectSamples (image, samples, 12);
}

TEST_F (WidgetPanelFixture, SwitchesShowTrackKnobAndDisabledOpacity)
{
    const auto image = probe::snapshot (widgets);
    probe::savePng (image, "widgets-switches");

    std::vector<Sample> samples;
    // Samples a switch's knob and the far end of its track, each blended over chassis at the given
    // opacity.
    auto add = [&] (Control& c, bool on, float opacity)
    {
        auto& b = c.button;
        const auto cy = (float) (b.getHeight() / 2);
        // Knob centre is inset 3, plus 19 of travel when on or 3 when off, plus a radius of 6: x
        // 28 on, x 12 off.
        const auto knobX = on ? 3.0f + 19.0f + 6.0f : 3.0f + 3.0f + 6.0f;
        // The track is sampled at the end the knob is not on: x 9 when on, x 32 when off.
        const auto trackX = on ? 9.0f : 32.0f; // the track away from the knob
        samples.push_back ({ &b, { knobX, cy }, over (chassis, on ? phosphor : muted, opacity), "knob" });
        samples.push_back ({ &b, { trackX, cy }, over (chassis, on ? switchOnTrack : shadow, opacity), "track" });
    };
    add (widgets.switchOn, true, 1.0f);
    add (widgets.switchOff, false, 1.0f);
    // The disabled switch is expected at 0.4 opacity over chassis.
    add (widgets.switchDisabled, false, 0.4f);
    expectSamples (image, samples, 10);
}

TEST_F (WidgetPanelFixture, EnabledSwitchReadsActiveOrBypassedAndOtherCaptionsStand)
{
    // A switch captioned "Enabled" draws exactly what one captioned "Active" (on)
    // or "Bypassed" (off) draws; any other caption is drawn unchanged.
    auto pictureOf = [] (const juce::String& caption, bool on)
    {
        juce::ToggleButton b (caption);
        b.setToggleState (on, juce::dontSendNotification);
        probe::Window w (b, { 0, 0, 160, 40 });
        return probe::snapshot (b);
    };
    // Pixel-exact comparison; both images come from 160 x 40 windows, so their sizes agree.
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE (same (pictureOf ("Enabled", true), pictureOf ("Active", true)));
    EXPECT_TRUE (same (pictureOf ("Enabled", false), pictureOf ("Bypassed", false)));
    // These negative cases show the substitution depends on both the on state and the caption.
    EXPECT_FALSE (same (pictureOf ("Enabled", true), pictureOf ("Bypassed", true)));
    EXPECT_FALSE (same (pictureOf ("Learn noise", true), pictureOf ("Active", true)));
}

TEST_F (WidgetPanelFixture, ButtonsShowRestingToggledHoveredPressedAndDisabledFaces)
{
    // Order matters: the pointer hovers the disabled button, then the hovered one, then presses
    // the pressed one, so in the final image the hovered button no longer has the pointer; (60,
    // 17) is the centre of a 120 x 34 button.
    probe::move (widgets.disabled, { 60, 17 });
    const auto disabledHoverImage = probe::snapshot (widgets);
    probe::move (widgets.hovered, { 60, 17 });
    const auto hoverImage = probe::snapshot (widgets);
    probe::mouseDown (widgets.pressed, { 60, 17 });
    const auto image = probe::snapshot (widgets);
    probe::savePng (image, "widgets-buttons");
    // The press is released only after the snapshot, so the image shows the held face.
    probe::mouseUp (widgets.pressed, { 60, 17 });
    // (6, 17) lies on the face near the left edge, away from the caption text.
    expectSamples (hoverImage, { { &widgets.hovered, { 6, 17 }, hoverFace, "hovered face" } });
    expectSamples (disabledHoverImage, { { &widgets.disabled, { 6, 17 }, over (chassis, light, 0.4f),
                                           "disabled face under the pointer" } });

    std::vector<Sample> samples {
        { &widgets.resting, { 6, 17 }, light, "resting face" },
        { &widgets.toggled, { 6, 17 }, toggledFace, "toggled face" },
        { &widgets.hovered, { 6, 17 }, light, "no longer hovered face" },
        { &widgets.pressed, { 6, 17 }, chassis, "pressed face" },
        { &widgets.disabled, { 6, 17 }, over (chassis, light, 0.4f), "disabled face" },
        { &widgets.resting, { 60, 1.2f }, shadow, "resting outline" },
        { &widgets.tabs[0], { 4, 18 }, light, "tab face" },
        { &widgets.tabs[1], { 4, 18 }, toggledFace, "selected tab face" },
    };
    // One snapshot covers every resting state plus the held press; the top outline is sampled at y
    // 1.2.
    expectSamples (image, samples, 8);

    // The toggled outline is the accent at 0.75 over the face.
    const auto outline = probe::pixel (image, widgets.toggled.getX() + 60, widgets.toggled.getY() + 1);
    // The toggled outline is accent at 0.75 over chassis and must be nearer to that than to the
    // resting outline's shadow.
    EXPECT_LT (distance (outline, over (chassis, accent, 0.75f)), distance (outline, shadow)) << probe::describe (outline);

    // A tab's icon is drawn in its text colour: accent when selected, ink otherwise
    // (the Overview icon's first card outline crosses x = 10 at y = 15).
    const auto iconSelected = probe::pixel (image, widgets.tabs[1].getX() + 12, widgets.tabs[1].getY() + 14);
    // Pixels are read straight from the image at the tab's position plus an offset, since the tabs
    // are direct children of the panel.
    const auto iconPlain = probe::pixel (image, widgets.tabs[0].getX() + 10, widgets.tabs[0].getY() + 15);
    EXPECT_LT (distance (iconPlain, ink), distance (iconPlain, light)) << probe::describe (iconPlain);
    EXPECT_LT (distance (iconSelected, accent), distance (iconSelected, toggledFace)) << probe::describe (iconSelected);
}

// The well is chassis with a shadow outline 2.2 px down; the disabled list shows chassis too,
// since at 0.36 alpha over the chassis panel it can show nothing else.
TEST_F (WidgetPanelFixture, ListsDrawAnInsetWellWithAChevron)
{
    const auto image = probe::snapshot (widgets);
    auto& combo = widgets.list.combo;
    const auto w = (float) combo.getWidth(), h = (float) combo.getHeight();

    std::vector<Sample> samples {
        { &combo, { 5, h / 2 }, chassis, "well" },
        { &combo, { w / 2, 2.2f }, shadow, "well outline" },
        { &combo, { w - 8, h / 2 }, chassis, "right of the chevron" },
        { &widgets.listDisabled.combo, { 5, h / 2 }, chassis, "disabled well" },
    };
    expectSamples (image, samples, 8);

    // The chevron's tip is sampled at w - 19.5 across and 0.57 h - 0.5 down, converted by hand
    // because it needs a pixel nearer to muted than to chassis rather than a tolerance.
    const auto tip = probe::pixel (image, (int) widgets.getLocalPoint (&combo, juce::Point<float> (w - 19.5f, 0.57f * h - 0.5f)).x,
                                   (int) widgets.getLocalPoint (&combo, juce::Point<float> (w - 19.5f, 0.57f * h - 0.5f)).y);
    EXPECT_LT (distance (tip, muted), distance (tip, chassis)) << probe::describe (tip);
}

TEST_F (WidgetPanelFixture, EqualiserFadersFillFromTheMiddleInTheirBandColour)
{
    const auto image = probe::snapshot (widgets);
    probe::savePng (image, "widgets-faders");

    for (size_t i = 0; i < widgets.faders.size(); ++i)
    {
        auto& f = widgets.faders[i];
        const auto colour = eqBandColours[i * 2];
        // The fill runs from the vertical centre of the slider area, zero on a -24..24 range, to
        // the thumb at the value's y.
        const auto area = f.getLookAndFeel().getSliderLayout (f).sliderBounds.toFloat();
        const auto cx = area.getCentreX();
        const auto zero = area.getCentreY();
        const auto position = (float) f.getPositionOfValue (f.getValue());

        std::vector<Sample> samples {
            { &f, { cx - 7.0f, position }, light, "thumb face" },
            // A 1-unit line on a whole-unit y covers half of the row below it.
            { &f, { cx, std::round (position) }, over (light, colour, 0.5f), "thumb line" },
        };
        // Only faders more than 12 px from zero get level samples: halfway to the thumb the band
        // colour at 0.55 over shadow, and 20 px past zero on the other side plain shadow.
        if (std::abs (position - zero) > 12.0f)
        {
            const auto between = 0.5f * (position + zero);
            samples.push_back ({ &f, { cx, between }, over (shadow, colour, 0.55f), "level" });
            const auto beyond = position < zero ? zero + 20.0f : zero - 20.0f;
            samples.push_back ({ &f, { cx, beyond }, shadow, "track outside the level" });
        }
        expectSamples (image, samples, 10);
    }
}

TEST_F (WidgetPanelFixture, PanelsHaveRadiusFourAndCornerMarksOnlyWhenLarge)
{
    const auto image = probe::snapshot (widgets);
    probe::savePng (image, "widgets-panels-icons");
    auto at = [&] (juce::Rectangle<int> r, int dx, int dy) { return probe::pixel (image, r.getX() + dx, r.getY() + dy); };

    // The inset panel is drawn in chassis, the raised ones in panelFace; tolerance 2 because these
    // points are far from any edge.
    EXPECT_TRUE (probe::near (at (widgets.raised, 120, 65), panelFace, 2));
    EXPECT_TRUE (probe::near (at (widgets.inset, 120, 65), chassis, 2));
    // Radius 4 although 21 was asked for: (3, 3) lies inside the fill.
    EXPECT_TRUE (probe::near (at (widgets.narrow, 3, 30), panelFace, 2));
    // With radius 4 the corner curve still covers (3, 3) mostly; tolerance 12 allows its
    // anti-aliasing, whereas radius 21 would leave it outside the fill.
    EXPECT_TRUE (probe::near (at (widgets.low, 3, 3), panelFace, 12)) << probe::describe (at (widgets.low, 3, 3));
    // Corner marks: accent at 0.28 along the top-left and bottom-right edges of
    // the 240 x 130 panels only; 190 wide or 90 high gets none.
    for (auto r : { widgets.raised, widgets.inset })
    {
        // Marks must shift the pixel by more than 30 from the face at (6, 1) and at (w - 6, h -
        // 2).
        EXPECT_GT (distance (at (r, 6, 1), r == widgets.inset ? chassis : panelFace), 30) << r.toString();
        EXPECT_GT (distance (at (r, r.getWidth() - 6, r.getHeight() - 2), r == widgets.inset ? chassis : panelFace), 30);
    }
    EXPECT_LT (distance (at (widgets.narrow, 6, 1), panelFace), 6);
    EXPECT_LT (distance (at (widgets.low, 6, 1), panelFace), 6);
}

TEST (Icons, OutlinedNeverFilledAndOutOfRangeDrawsNothing)
{
    auto render = [] (int index, juce::Rectangle<float> box)
    {
        // The image is filled with chassis before drawing, so any other pixel was drawn by the
        // icon.
        juce::Image image (juce::Image::RGB, 64, 64, true);
        juce::Graphics g (image);
        g.fillAll (chassis);
        zel_icons::draw (g, index, box, accent);
        return image;
    };
    auto count = [] (const juce::Image& image)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y) != chassis ? 1 : 0;
        return n;
    };
    // Index 11, a negative index and a very large one must leave the image untouched.
    EXPECT_EQ (count (render (11, { 8, 8, 48, 48 })), 0);
    EXPECT_EQ (count (render (-1, { 8, 8, 48, 48 })), 0);
    EXPECT_EQ (count (render (1 << 30, { 8, 8, 48, 48 })), 0);
    for (int i = 0; i < zel_icons::iconCount; ++i)
        EXPECT_GT (count (render (i, { 8, 8, 48, 48 })), 40) << "icon " << i;

    // Overview cards (rect 3, 5, 4, 5 at scale 2) and the Ravuz leaf are outlined: their insides stay empty.
    const auto cards = render (0, { 8, 8, 48, 48 });
    // At scale 2 the card spans x 6..14 and y 10..20 in pixels past the box, so (10, 15) is inside
    // and must stay chassis while (6, 15) is on its left outline.
    EXPECT_EQ (cards.getPixelAt (8 + 10, 8 + 15), chassis);
    EXPECT_LT (distance (cards.getPixelAt (8 + 6, 8 + 15), accent), distance (cards.getPixelAt (8 + 6, 8 + 15), chassis));
    const auto leaf = render (10, { 8, 8, 48, 48 });
    EXPECT_EQ (leaf.getPixelAt (8 + 2 * 10, 8 + 2 * 6), chassis); // inside the leaf, off stem and veins

    // Non-square bounds stretch: the ZelEQ slot lines (x = 5, 12, 19) land at a third of the width apart.
    const auto wide = render (8, { 0, 16, 48, 24 });
    for (int x : { 10, 38 })
        EXPECT_LT (distance (wide.getPixelAt (x, 28), accent), distance (wide.getPixelAt (x, 28), chassis)) << x;
    EXPECT_EQ (wide.getPixelAt (5, 28), chassis); // where an unstretched icon would draw its first slot
}

TEST_F (WidgetPanelFixture, MenusTooltipsAndTextEditorsTakeThePaletteColours)
{
    // The list's pop-up menu opens in a window of its own.
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    probe::click (widgets.list.combo);
    // The menu is found as the newest desktop window, so it counts windows before the click and
    // waits for one more.
    ASSERT_TRUE (probe::pumpUntil ([&] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; }));
    auto* menu = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    // Extra pumping lets the menu paint before it is snapshotted.
    probe::pump (50);
    const auto menuImage = probe::snapshot (*menu);
    probe::savePng (menuImage, "widgets-list-menu");
    EXPECT_TRUE (probe::near (probe::pixel (menuImage, menuImage.getWidth() - 6, menuImage.getHeight() / 2), panelFace, 4))
        << probe::describe (probe::pixel (menuImage, menuImage.getWidth() - 6, menuImage.getHeight() / 2));
    // Menus are dismissed and the queue pumped so no pop-up stays open past this step.
    juce::PopupMenu::dismissAllActiveMenus();
    probe::pump (50);

    // Null parent and zero delay give a free-standing tip that shows at once; not being a child of
    // the panel, it takes the panel's inherited look explicitly.
    juce::TooltipWindow tip (nullptr, 0);
    tip.setLookAndFeel (&widgets.getLookAndFeel());
    tip.displayTip ({ 300, 300 }, "Help text");
    probe::pump (30);
    const auto tipImage = probe::snapshot (tip);
    probe::savePng (tipImage, "widgets-tooltip");
    EXPECT_TRUE (probe::near (probe::pixel (tipImage, 4, tipImage.getHeight() / 2), panelFace, 4))
        << probe::describe (probe::pixel (tipImage, 4, tipImage.getHeight() / 2));
    tip.hideTip();
    // The look belongs to the window's host, so it is detached before the tip is destroyed.
    tip.setLookAndFeel (nullptr);

    juce::TextEditor editor;
    probe::Window w (editor, { 0, 0, 200, 40 });
    probe::focus (editor);
    const auto editorImage = probe::snapshot (editor);
    EXPECT_TRUE (probe::near (probe::pixel (editorImage, 100, 20), chassis, 4));
    ASSERT_TRUE (editor.hasKeyboardFocus (true));
    // Tolerance 40 on the top row, since the focused border is a thin line over the field.
    EXPECT_TRUE (probe::near (probe::pixel (editorImage, 100, 0), accent, 40))
        << probe::describe (probe::pixel (editorImage, 100, 0));
}

// A plain label with its own background colour must be drawn exactly in that colour.
TEST_F (WidgetPanelFixture, LabelsOutsideSlidersUseTheFrameworksDrawing)
{
    juce::Label caption ({}, "Key");
    caption.setColour (juce::Label::backgroundColourId, juce::Colour (0xff203040));
    probe::Window w (caption, { 0, 0, 120, 30 });
    EXPECT_EQ (probe::pixel (probe::snapshot (caption), 2, 2), juce::Colour (0xff203040));
}

TEST_F (WidgetPanelFixture, ValueBoxesShowTheHelpAndOnlyTheFrameWhileEdited)
{
    auto& s = widgets.dialMid.slider;
    juce::Label* box = nullptr;
    // The value box is taken as the last Label child of the slider.
    for (auto* child : s.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getTooltip(), s.getTooltip()); // the box made by ZelLook keeps the dial's help

    box->showEditor();
    probe::pump (20);
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getTooltip(), s.getTooltip());
    EXPECT_EQ (editor->getText(), s.getTextFromValue (s.getValue()));
    // true discards the edit, so the slider keeps its value.
    box->hideEditor (true);
}
