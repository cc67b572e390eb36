// The display-size copy of the editor's double-size backgrounds: it must show
// what drawing the picture itself would show, and be made again whenever the
// picture, the area or the display scale changes (a stale copy would show the
// last page's background, or a blurred one after a window resize).

#include <gtest/gtest.h>

#include "EditorProbe.h"
#include "PluginEditor/DisplayCopy.h"
#include "PluginEditor/Interface.h"
#include "PluginProcessor/PluginProcessor.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// A double-size picture with sharp one-pixel detail and partly transparent
// pixels, where any resampling difference would show.
juce::Image pattern (int width, int height, juce::Image::PixelFormat format, juce::uint32 seed)
{
    juce::Image picture (format, 2 * width, 2 * height, true);
    juce::Random random ((juce::int64) seed);
    juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                       (juce::uint8) random.nextInt (256),
                                                       (juce::uint8) (format == juce::Image::RGB ? 255 : random.nextInt (256))));
    return picture;
}

// Draws into a fresh image of the area scaled by `scale`, as a window or a
// snapshot at that scale would; `viaCopy` chooses the copy or the picture itself.
juce::Image render (const juce::Image& picture, juce::Rectangle<float> area, float scale, DisplayCopy* viaCopy)
{
    juce::Image target (juce::Image::ARGB, juce::roundToInt (area.getRight() * scale),
                        juce::roundToInt (area.getBottom() * scale), true);
    juce::Graphics g (target);
    g.fillAll (juce::Colour (0xff204060));
    g.addTransform (juce::AffineTransform::scale (scale));
    if (viaCopy != nullptr)
        viaCopy->draw (g, picture, area);
    else
        g.drawImage (picture, area, juce::RectanglePlacement::stretchToFit);
    return target;
}

int largestDifference (const juce::Image& a, const juce::Image& b)
{
    EXPECT_EQ (a.getBounds(), b.getBounds());
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (const auto d : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(),
                                  p.getAlpha() - q.getAlpha() })
                largest = std::max (largest, std::abs (d));
        }
    return largest;
}
} // namespace

TEST (DisplayCopy, ShowsWhatDrawingThePictureItselfShows)
{
    struct Case
    {
        const char* what;
        juce::Image::PixelFormat format;
        juce::Rectangle<float> area;
        float scale;
        int tolerance; // largest difference of a channel (an opaque picture: one level of rounding)
    };
    const Case cases[] {
        { "opaque, design size", juce::Image::RGB, { 0.0f, 0.0f, 120.0f, 80.0f }, 1.0f, 1 },
        { "transparent, design size", juce::Image::ARGB, { 0.0f, 0.0f, 120.0f, 80.0f }, 1.0f, 0 },
        { "window at 1.5", juce::Image::ARGB, { 0.0f, 0.0f, 120.0f, 80.0f }, 1.5f, 0 },
        { "window at 0.8", juce::Image::RGB, { 0.0f, 0.0f, 120.0f, 80.0f }, 0.8f, 1 },
        { "double-size snapshot", juce::Image::ARGB, { 0.0f, 0.0f, 120.0f, 80.0f }, 2.0f, 0 },
        { "offset area", juce::Image::ARGB, { 6.0f, 4.0f, 60.0f, 40.0f }, 1.0f, 0 },
        // The last column and row end inside a device pixel: their coverage is
        // rounded twice (into the copy, then onto the screen).
        { "edge inside a pixel", juce::Image::RGB, { 0.0f, 0.0f, 121.0f, 81.0f }, 900.0f / 740.0f, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto picture = pattern ((int) c.area.getWidth(), (int) c.area.getHeight(), c.format, 7);
        DisplayCopy copy;
        EXPECT_LE (largestDifference (render (picture, c.area, c.scale, &copy), render (picture, c.area, c.scale, nullptr)),
                   c.tolerance);
    }
}

TEST (DisplayCopy, IsMadeOncePerPictureAreaAndScale)
{
    const juce::Rectangle<float> area { 0.0f, 0.0f, 100.0f, 50.0f };
    auto picture = pattern (100, 50, juce::Image::ARGB, 1);
    DisplayCopy copy;

    render (picture, area, 1.0f, &copy);
    const auto* first = copy.image().getPixelData();
    EXPECT_EQ (copy.image().getWidth(), 100);
    render (picture, area, 1.0f, &copy);
    EXPECT_EQ (copy.image().getPixelData(), first) << "nothing changed: the copy is kept";

    render (picture, area, 1.5f, &copy);
    EXPECT_EQ (copy.image().getWidth(), 150) << "the window grew: a copy at the new size";
    render (picture, area, 1.0f, &copy);
    EXPECT_EQ (copy.image().getWidth(), 100);

    render (picture, area.withWidth (80.0f), 1.0f, &copy);
    EXPECT_EQ (copy.image().getWidth(), 80) << "a new area";

    render (picture, area, 2.0f, &copy);
    EXPECT_EQ (copy.image().getPixelData(), picture.getPixelData()) << "at twice the size the picture is the copy";

    // The picture rendered anew (as on a page switch) into an image of the same size.
    const auto before = render (picture, area, 1.0f, &copy);
    picture = pattern (100, 50, juce::Image::ARGB, 2);
    const auto after = render (picture, area, 1.0f, &copy);
    EXPECT_GT (largestDifference (before, after), 0);
    EXPECT_LE (largestDifference (after, render (picture, area, 1.0f, nullptr)), 1) << "the new picture shows";
}

TEST (DisplayCopy, TheEditorsBackgroundFollowsTheWindowSize)
{
    auto processor = probe::makeProcessor();
    probe::EditorWindow window (*processor);
    auto& ui = dynamic_cast<ZelVoxEditor&> (window.editor()).getInterface();
    const auto showAll = [&]
    {
        window.editor().repaint();
        probe::pump (50);
    };

    showAll();
    EXPECT_EQ (ui.surfaceOnScreen.image().getBounds(), juce::Rectangle<int> (0, 0, 1120, 740));

    window.setSize (1680, 1110);
    showAll();
    EXPECT_EQ (ui.surfaceOnScreen.image().getBounds(), juce::Rectangle<int> (0, 0, 1680, 1110))
        << "resizing the window makes a copy at the new size";

    // What the window shows of the background is the surface resampled at 1.5,
    // not the copy made for the old size stretched.
    const auto shown = probe::snapshot (window.editor());
    juce::Image expected (juce::Image::ARGB, 1680, 1110, true);
    {
        juce::Graphics g (expected);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        g.drawImage (ui.surface, { 0.0f, 0.0f, 1120.0f, 740.0f }, juce::RectanglePlacement::stretchToFit);
    }
    // The header's title and subtitle, (33, 19, 360, 62) in design units: background
    // only, no widget above it.
    const juce::Rectangle<int> title (50, 29, 539, 92);
    EXPECT_LE (largestDifference (shown.getClippedImage (title), expected.getClippedImage (title)), 1);

    window.setSize (896, 592);
    showAll();
    EXPECT_EQ (ui.surfaceOnScreen.image().getBounds(), juce::Rectangle<int> (0, 0, 896, 592));

    // A page switch renders a new surface; the copy follows it.
    const auto* before = ui.surfaceOnScreen.image().getPixelData();
    probe::click (ui.tabs[0]);
    showAll();
    EXPECT_NE (ui.surfaceOnScreen.image().getPixelData(), before);
    EXPECT_EQ (ui.surfaceOnScreen.image().getBounds(), juce::Rectangle<int> (0, 0, 896, 592));
}
