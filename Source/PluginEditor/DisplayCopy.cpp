#include "PluginEditor/DisplayCopy.h"

#include <cmath>

void DisplayCopy::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area)
{
    if (! picture.isValid() || area.isEmpty())
        return;

    // Pixels per local unit of this context: 1 at the design size, the window's
    // scale when it is resized, 2 in a double-size snapshot.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The copy's first pixel, in device pixels from the local origin.
    const auto left = std::floor (area.getX() * scale), top = std::floor (area.getY() * scale);

    if (source.getPixelData() != picture.getPixelData() || copiedScale != scale || copiedArea != area
        || ! copy.isValid())
    {
        source = picture;
        copiedScale = scale;
        copiedArea = area;

        const auto pictureToLocal = juce::AffineTransform::scale (area.getWidth() / (float) picture.getWidth(),
                                                                  area.getHeight() / (float) picture.getHeight())
                                        .translated (area.getX(), area.getY());
        const auto width = (int) std::ceil (area.getRight() * scale - left);
        const auto height = (int) std::ceil (area.getBottom() * scale - top);

        if (pictureToLocal.scaled (scale).translated (-left, -top).isIdentity())
        {
            copy = picture;
        }
        else
        {
            // The resampling a direct draw of the picture would do on every paint, done
            // once. An edge that ends inside a device pixel covers it partly, so then
            // the copy keeps an alpha channel even for an opaque picture.
            const bool wholePixels = left + (float) width == area.getRight() * scale
                                  && top + (float) height == area.getBottom() * scale;
            const auto chosen = format != juce::Image::UnknownFormat ? format : picture.getFormat();
            copy = juce::Image (wholePixels ? chosen : juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height),
                                true);
            juce::Graphics resampled (copy);
            resampled.drawImageTransformed (picture, pictureToLocal.scaled (scale).translated (-left, -top));
        }
    }

    // One device pixel per copy pixel: the framework copies it without resampling.
    g.drawImageTransformed (copy, juce::AffineTransform::translation (left, top).scaled (1.0f / scale));
}
