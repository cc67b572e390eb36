#include "EffectIcons/EffectIcons.h"

namespace zel_icons
{
namespace
{
void segment (juce::Path& p, float x1, float y1, float x2, float y2)
{
    p.startNewSubPath (x1, y1);
    p.lineTo (x2, y2);
}

void polyline (juce::Path& p, std::initializer_list<juce::Point<float>> points)
{
    auto point = points.begin();
    p.startNewSubPath (*point);
    for (++point; point != points.end(); ++point)
        p.lineTo (*point);
}

std::array<juce::Path, iconCount> build()
{
    std::array<juce::Path, iconCount> icons;

    // 0 Overview: six cards in two rows of three.
    for (auto y : { 5.0f, 14.0f })
        for (auto x : { 3.0f, 10.0f, 17.0f })
            icons[0].addRectangle (x, y, 4.0f, 5.0f);

    // 1 ZelTune: a wave over a baseline.
    {
        auto& p = icons[1];
        p.startNewSubPath (2, 15);
        p.cubicTo (5, 3, 8, 21, 11, 9);
        p.cubicTo (14, -3, 17, 21, 22, 8);
        segment (p, 3, 21, 21, 21);
    }

    // 2 ZelComp: axes, a bent transfer line and a threshold tick.
    {
        auto& p = icons[2];
        segment (p, 3, 21, 3, 3);
        segment (p, 3, 21, 22, 21);
        segment (p, 5, 19, 12, 12);
        segment (p, 12, 12, 21, 8);
        segment (p, 12, 3, 12, 7);
    }

    // 3 ZelDeEss: seven bars under a ceiling.
    {
        auto& p = icons[3];
        const float bars[][3] { { 3, 10, 16 }, { 6, 9, 18 }, { 9, 8, 15 }, { 12, 7, 17 },
                                { 15, 10, 19 }, { 18, 9, 16 }, { 21, 8, 18 } };
        for (auto& b : bars)
            segment (p, b[0], b[1], b[0], b[2]);
        segment (p, 3, 4, 21, 4);
    }

    // 4 ZelSat: a soft-clipped curve crossed by two band lines.
    {
        auto& p = icons[4];
        p.startNewSubPath (2, 17);
        p.cubicTo (6, 17, 6, 7, 10, 7);
        p.lineTo (15, 7);
        p.cubicTo (18, 7, 18, 17, 22, 17);
        segment (p, 8, 3, 8, 21);
        segment (p, 16, 3, 16, 21);
    }

    // 5 ZelVerb: decaying bars on a centre line.
    {
        auto& p = icons[5];
        segment (p, 4, 4, 4, 20);
        segment (p, 9, 6, 9, 18);
        segment (p, 14, 8, 14, 16);
        segment (p, 19, 10, 19, 14);
        segment (p, 2, 12, 22, 12);
    }

    // 6 ZelDelay: three repeats of falling height.
    {
        auto& p = icons[6];
        segment (p, 3, 18, 3, 6);
        segment (p, 3, 6, 7, 6);
        segment (p, 7, 6, 7, 18);
        segment (p, 11, 18, 11, 9);
        segment (p, 11, 9, 15, 9);
        segment (p, 15, 9, 15, 18);
        segment (p, 19, 18, 19, 12);
        segment (p, 19, 12, 23, 12);
        segment (p, 23, 12, 23, 18);
    }

    // 7 ZelDrive: a clipped square wave.
    polyline (icons[7], { { 2, 16 }, { 6, 16 }, { 6, 6 }, { 12, 6 }, { 12, 18 }, { 18, 18 }, { 18, 8 }, { 22, 8 } });

    // 8 ZelEQ: three fader slots with knobs.
    {
        auto& p = icons[8];
        segment (p, 5, 3, 5, 21);
        p.addRectangle (2.0f, 6.0f, 6.0f, 4.0f);
        segment (p, 12, 3, 12, 21);
        p.addRectangle (9.0f, 14.0f, 6.0f, 4.0f);
        segment (p, 19, 3, 19, 21);
        p.addRectangle (16.0f, 6.0f, 6.0f, 4.0f);
    }

    // 9 ZelGate: two posts joined by a raised bar.
    {
        auto& p = icons[9];
        segment (p, 3, 4, 3, 20);
        segment (p, 21, 4, 21, 20);
        segment (p, 3, 12, 8, 12);
        segment (p, 8, 12, 8, 5);
        segment (p, 8, 5, 16, 5);
        segment (p, 16, 5, 16, 12);
        segment (p, 16, 12, 21, 12);
    }

    // 10 Ravuz: a leaf with stem and veins.
    {
        auto& p = icons[10];
        p.startNewSubPath (4, 20);
        p.cubicTo (1, 8, 7, 2, 21, 2);
        p.cubicTo (23, 16, 15, 23, 4, 20);
        p.closeSubPath();
        segment (p, 2, 23, 17, 7);
        segment (p, 8, 16, 8, 10);
        segment (p, 11, 13, 17, 13);
    }

    return icons;
}
} // namespace

const std::array<juce::Path, iconCount>& paths()
{
    static const std::array<juce::Path, iconCount> icons = build();
    return icons;
}

void draw (juce::Graphics& g, int index, juce::Rectangle<float> bounds, juce::Colour colour)
{
    if ((unsigned int) index >= (unsigned int) iconCount)
        return;

    g.setColour (colour);
    const auto transform = juce::AffineTransform::scale (bounds.getWidth() / 24.0f, bounds.getHeight() / 24.0f)
                               .translated (bounds.getX(), bounds.getY());
    juce::Path scaled (paths()[(size_t) index]);
    scaled.applyTransform (transform);
    g.strokePath (scaled, juce::PathStrokeType (1.45f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace zel_icons
