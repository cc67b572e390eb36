// Labels and list texts read in the font their page gives them, and every
// other label in the editor's 13-point face: checked on the font the look hands
// the framework's label drawing, and on pictures, where the ink of a shown text
// must cover what that text covers in its own font and not what it covers in
// the editor's default one.

#include "RavuzPageRig.h"

#include "PluginEditor/EditorStyle.h"

#include <gtest/gtest.h>

using namespace zel_style;

namespace
{
// Where the pixels brighter than the dark chassis and panel colours lie: the
// light text of a label or list, drawn on the editor's dark faces.
juce::Rectangle<int> lightInk (const juce::Image& image, juce::Rectangle<int> area)
{
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.45f)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
    return right > left ? juce::Rectangle<int> (left, top, right - left, bottom - top) : juce::Rectangle<int>();
}

// The ink of `label`'s text as the framework lays a label out, had it been
// drawn in `font`; measured in the same coordinates as the snapshot it is
// compared with (the label sits at `labelBounds` there).
juce::Rectangle<int> inkInFont (const juce::Label& label, juce::Rectangle<int> labelBounds, juce::Point<int> canvas,
                                const juce::Font& font)
{
    juce::Image image (juce::Image::ARGB, canvas.x, canvas.y, true);
    juce::Graphics g (image);
    g.fillAll (chassis);
    g.setColour (ink);
    g.setFont (font);
    const auto area = label.getBorderSize().subtractedFrom (labelBounds);
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
    return lightInk (image, labelBounds);
}

// The shown text covers what it covers in `expected` (to a pixel) and clearly
// not what it covers in the editor's 13-point plain face.
void expectDrawnIn (const juce::Image& shot, const juce::Label& label, juce::Rectangle<int> labelBounds,
                    const juce::Font& expected)
{
    const juce::Point<int> canvas { shot.getWidth(), shot.getHeight() };
    const auto shown = lightInk (shot, labelBounds);
    const auto wanted = inkInFont (label, labelBounds, canvas, expected);
    const auto fallback = inkInFont (label, labelBounds, canvas, face (13.0f));
    ASSERT_FALSE (shown.isEmpty()) << label.getText();

    EXPECT_NEAR (shown.getX(), wanted.getX(), 1) << label.getText();
    EXPECT_NEAR (shown.getRight(), wanted.getRight(), 1) << label.getText();
    EXPECT_NEAR (shown.getY(), wanted.getY(), 1) << label.getText();
    EXPECT_NEAR (shown.getBottom(), wanted.getBottom(), 1) << label.getText();
    EXPECT_GT (std::abs (wanted.getWidth() - fallback.getWidth()), 3) << "the case cannot tell the fonts apart";
}

juce::Label& comboText (juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;
    throw std::runtime_error ("a combo box without its text label");
}
} // namespace

TEST (LabelFonts, EachLabelReadsInItsOwnFontOrTheEditorsDefault)
{
    zeltest::RavuzPageRig rig;
    auto& page = rig.page();
    auto* guide = dynamic_cast<juce::Label*> (
        probe::findByText (page, "1. Choose a provider below.\n2. Open its official dashboard and create an API "
                                 "key.\n3. Paste the key, check the model, then Use online AI."));
    auto* title = dynamic_cast<juce::Label*> (probe::findById (page, "ravuz.welcome"));
    ASSERT_NE (guide, nullptr);
    ASSERT_NE (title, nullptr);

    juce::Label given ({}, "caption");
    rig.page().addChildComponent (given); // under the editor's look, with no font of its own

    const struct
    {
        const char* what;
        juce::Label* label;
        float height;
        bool bold;
    } cases[] {
        { "welcome title", title, 23.0f, true },
        { "setup guide", guide, 13.0f, false },
        { "provider note", &rig.setupNote(), 12.0f, false },
        { "status", &rig.status(), 12.0f, false },
        { "privacy line", &rig.privacy(), 12.0f, false },
        { "a label given no font", &given, 13.0f, false },
        { "list text", &comboText (rig.provider()), 12.5f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto font = c.label->getLookAndFeel().getLabelFont (*c.label);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height);
        EXPECT_EQ (font.getTypefacePtr(), c.bold ? strongTypeface() : regularTypeface());
    }
    page.removeChildComponent (&given);
}

TEST (LabelFonts, TheWelcomeTitleShowsIn23PointBold)
{
    zeltest::RavuzPageRig rig;
    auto* title = dynamic_cast<juce::Label*> (probe::findById (rig.page(), "ravuz.welcome"));
    ASSERT_NE (title, nullptr);
    ASSERT_TRUE (probe::showing (rig.page(), *title));

    const auto shot = probe::snapshot (rig.page().getParentComponent() != nullptr ? *rig.page().getParentComponent()
                                                                                  : rig.page());
    expectDrawnIn (shot, *title, title->getBounds(), face (23.0f, true));
    rig.snapshot ("label-font-welcome");
}

TEST (LabelFonts, AListTextShowsIn12Point5Bold)
{
    juce::ComboBox box;
    box.addItem ("Offline suggestions", 1);
    box.addItem ("Online AI", 2);
    box.setSelectedId (1, juce::dontSendNotification);
    probe::Window window (box, { 0, 0, 210, 30 });
    probe::pump();

    auto& text = comboText (box);
    ASSERT_EQ (text.getText(), "Offline suggestions");
    const auto shot = probe::snapshot (box);
    expectDrawnIn (shot, text, text.getBounds(), face (12.5f, true));
    probe::savePng (shot, "label-font-list");
}
