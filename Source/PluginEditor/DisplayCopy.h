#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows a picture that is kept at twice its component's size (the editor's cached
// backgrounds) through a copy made at the size it takes on the display: the copy
// is resampled once, when the picture, the area or the display scale changes, and
// every later paint is a plain copy of pixels instead of a resampling of the whole
// picture. At the design size the copy holds exactly the pixels the resampled
// picture would give.
//
// Owned by the component that paints the picture; message thread only. draw may
// allocate (when it makes a new copy); the copy keeps a reference to the picture it
// was made from, so a picture rendered anew is always noticed.
class DisplayCopy
{
public:
    // The copy takes the picture's pixel format, or `copyFormat` when given: RGB for
    // a picture whose shown part is opaque, so drawing the copy is a plain copy of
    // pixels rather than a blend.
    explicit DisplayCopy (juce::Image::PixelFormat copyFormat = juce::Image::UnknownFormat) : format (copyFormat) {}

    // Draws `picture` stretched over `area` (local units) of g.
    void draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area);

    // The copy the last draw used (an empty image before the first).
    const juce::Image& image() const noexcept { return copy; }

private:
    const juce::Image::PixelFormat format;
    juce::Image source, copy;
    juce::Rectangle<float> copiedArea;
    float copiedScale = 0.0f;
};
