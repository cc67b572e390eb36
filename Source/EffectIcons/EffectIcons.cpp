#include "EffectIcons/EffectIcons.h"

namespace zel_icons
{
namespace
{
// Separate straight strokes, each from (x1, y1) to (x2, y2).
void segments (juce::Path& p, std::initializer_list<std::array<float, 4>> lines)
{
    for (const auto& l : lines)
    {
        p.startNewSubPath (l[0], l[1]);
        p.lineTo (l[2], l[3]);
    }
}

std::array<juce::Path, iconCount> build()
{
    std::array<juce::Path, iconCount> icons;

    // 0 Overview: six cards in two rows of three.
    for (auto y : { 5.0f, 14.0f })
        for (auto x : { 3.0f, 10.0f, 17.0f })
            icons[0].addRectangle (x, y, 4.0f, 5.0f);

    // 1 ZelTune: a wave over a baseline.
    icons[1].startNewSubPath (2, 15);
    icons[1].cubicTo (5, 3, 8, 21, 11, 9);
    icons[1].cubicTo (14, -3, 17, 21, 22, 8);
    segments (icons[1], { { 3, 21, 21, 21 } });

    // 2 ZelComp: axes, a bent transfer line and a threshold tick.
    segments (icons[2], { { 3, 21, 3, 3 }, { 3, 21, 22, 21 }, { 5, 19, 12, 12 }, { 12, 12, 21, 8 }, { 12, 3, 12, 7 } });

    // 3 ZelDeEss: seven bars under a ceiling.
    segments (icons[3], { { 3, 10, 3, 16 }, { 6, 9, 6, 18 }, { 9, 8, 9, 15 }, { 12, 7, 12, 17 }, { 15, 10, 15, 19 },
                          { 18, 9, 18, 16 }, { 21, 8, 21, 18 }, { 3, 4, 21, 4 } });

    // 4 ZelSat: a soft-clipped curve crossed by two band lines.
    icons[4].startNewSubPath (2, 17);
    icons[4].cubicTo (6, 17, 6, 7, 10, 7);
    icons[4].lineTo (15, 7);
    icons[4].cubicTo (18, 7, 18, 17, 22, 17);
    segments (icons[4], { { 8, 3, 8, 21 }, { 16, 3, 16, 21 } });

    // 5 ZelVerb: decaying bars on a centre line.
    segments (icons[5], { { 4, 4, 4, 20 }, { 9, 6, 9, 18 }, { 14, 8, 14, 16 }, { 19, 10, 19, 14 }, { 2, 12, 22, 12 } });

    // 6 ZelDelay: three repeats of falling height.
    segments (icons[6], { { 3, 18, 3, 6 }, { 3, 6, 7, 6 }, { 7, 6, 7, 18 }, { 11, 18, 11, 9 }, { 11, 9, 15, 9 },
                          { 15, 9, 15, 18 }, { 19, 18, 19, 12 }, { 19, 12, 23, 12 }, { 23, 12, 23, 18 } });

    // 7 ZelDrive: a clipped square wave, one connected stroke.
    icons[7].startNewSubPath (2, 16);
    for (auto point : { juce::Point<float> (6, 16), { 6, 6 }, { 12, 6 }, { 12, 18 }, { 18, 18 }, { 18, 8 }, { 22, 8 } })
        icons[7].lineTo (point);

    // 8 ZelEQ: three fader slots with knobs.
    segments (icons[8], { { 5, 3, 5, 21 }, { 12, 3, 12, 21 }, { 19, 3, 19, 21 } });
    icons[8].addRectangle (2.0f, 6.0f, 6.0f, 4.0f);
    icons[8].addRectangle (9.0f, 14.0f, 6.0f, 4.0f);
    icons[8].addRectangle (16.0f, 6.0f, 6.0f, 4.0f);

    // 9 ZelGate: two posts joined by a raised bar.
    segments (icons[9], { { 3, 4, 3, 20 }, { 21, 4, 21, 20 }, { 3, 12, 8, 12 }, { 8, 12, 8, 5 }, { 8, 5, 16, 5 },
                          { 16, 5, 16, 12 }, { 16, 12, 21, 12 } });

    // 10 Ravuz: a closed leaf with stem and veins.
    icons[10].startNewSubPath (4, 20);
    icons[10].cubicTo (1, 8, 7, 2, 21, 2);
    icons[10].cubicTo (23, 16, 15, 23, 4, 20);
    icons[10].closeSubPath();
    segments (icons[10], { { 2, 23, 17, 7 }, { 8, 16, 8, 10 }, { 11, 13, 17, 13 } });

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
