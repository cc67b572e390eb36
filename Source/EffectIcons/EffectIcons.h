#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Line icons of the eleven editor pages (icon i belongs to page i; icon 0 is also
// the header logo): paths on a 24 x 24 design box, stroked in one colour, never
// filled, scaled to whatever rectangle the caller gives.
namespace zel_icons
{
constexpr int iconCount = 11;

// The eleven paths in design units, built once on first use.
const std::array<juce::Path, iconCount>& paths();

// Strokes icon `index` into `bounds` (non-square bounds stretch it) with a line
// 1.45 units thick in the caller's coordinates. An index outside 0..10 draws nothing.
void draw (juce::Graphics& g, int index, juce::Rectangle<float> bounds, juce::Colour colour);
} // namespace zel_icons
