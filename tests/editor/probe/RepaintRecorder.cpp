#include "RepaintRecorder.h"

#include <cstring>

namespace probe
{
// Sits where the framework keeps a component's cached image: it hears of every
// repaint of the component and its children, and paints the component as usual.
struct RepaintRecorder::Tap : public juce::CachedComponentImage
{
    Tap (juce::Component& c, juce::RectangleList<int>& areas) : owner (c), recorded (areas) {}

    void paint (juce::Graphics& g) override { owner.paintEntireComponent (g, false); }
    bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        recorded.add (area);
        return true; // and repaint as usual
    }
    void releaseResources() override {}

    juce::Component& owner;
    juce::RectangleList<int>& recorded;
};

RepaintRecorder::RepaintRecorder (juce::Component& c) : component (c)
{
    component.setCachedComponentImage (new Tap (component, recorded));
    recorded.clear(); // installing it repaints the whole component once
}

RepaintRecorder::~RepaintRecorder()
{
    component.setCachedComponentImage (nullptr);
}

juce::Image RepaintRecorder::applyTo (const juce::Image& before, const juce::Image& after) const
{
    jassert (before.getBounds() == after.getBounds() && before.getFormat() == after.getFormat());
    auto painted = before.createCopy();
    juce::RectangleList<int> areas (recorded);
    areas.clipTo (painted.getBounds());
    const juce::Image::BitmapData source (after, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData target (painted, juce::Image::BitmapData::readWrite);
    // Raw pixels, so a partly transparent pixel is copied as it is.
    for (const auto& area : areas)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy (target.getPixelPointer (area.getX(), y), source.getPixelPointer (area.getX(), y),
                         (size_t) (area.getWidth() * source.pixelStride));
    return painted;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return a.getWidth() * a.getHeight();
    const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (std::memcmp (first.getPixelPointer (x, y), second.getPixelPointer (x, y), (size_t) first.pixelStride) != 0)
                ++count;
    return count;
}
} // namespace probe
