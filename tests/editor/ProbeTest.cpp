// The probe itself: design units through transforms, events through the peer,
// and the whole editor opening in the private display.

#include "EditorProbe.h"

#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A content component scaled like the editor scales its Interface.
struct Scaled : public juce::Component
{
    // inner is a 1120 × 740 design surface holding one button and one child added with
    // addChildComponent. That child is therefore not visible and must report as not showing.
    Scaled()
    {
        addAndMakeVisible (inner);
        inner.setBounds (0, 0, 1120, 740);
        inner.addAndMakeVisible (button);
        button.setComponentID ("probe.button");
        button.setBounds (100, 200, 80, 30);
        button.onClick = [this] { ++clicks; };
        hidden.setName ("hidden one");
        inner.addChildComponent (hidden);
        hidden.setBounds (10, 10, 5, 5);
    }
    void resized() override
    {
        // Scales uniformly by the smaller of the width and height ratios; in the 1680 × 1110
        // window both ratios are 1.5.
        const auto s = juce::jmin (getWidth() / 1120.0f, getHeight() / 740.0f);
        inner.setTransform (juce::AffineTransform::scale (s));
    }
    juce::Component inner;
    juce::TextButton button { "Press" };
    juce::Component hidden;
    int clicks = 0;
};
} // namespace

TEST (Probe, BoundsAreInDesignUnitsAndClicksLandThroughTransforms)
{
    Scaled scaled;
    probe::Window window (scaled, { 0, 0, 1680, 1110 });

    auto* found = probe::find (scaled.inner, "probe.button");
    ASSERT_EQ (found, &scaled.button);
    EXPECT_EQ (probe::designBounds (scaled.inner, scaled.button), juce::Rectangle<int> (100, 200, 80, 30));
    // Measured from inner, bounds stay in design units; measured from scaled, they pass through
    // the 1.5 transform, so 100, 200, 80, 30 becomes 150, 300, 120, 45.
    EXPECT_EQ (probe::designBounds (scaled, scaled.button), juce::Rectangle<int> (150, 300, 120, 45));
    EXPECT_EQ (probe::findByText (scaled.inner, "Press"), &scaled.button);
    EXPECT_FALSE (probe::describe (scaled.inner, scaled.hidden).showing);
    EXPECT_TRUE (probe::dump (scaled.inner).contains ("id=\"probe.button\" bounds=100 200 80 30"))
        << probe::dump (scaled.inner);

    // Both clicks must reach onClick through the window's peer and the scale transform.
    probe::click (scaled.button);
    probe::click (scaled.button);
    EXPECT_EQ (scaled.clicks, 2);
}

TEST (Probe, OpensTheWholeEditorAtDesignSize)
{
    auto processor = probe::makeProcessor();
    {
        probe::EditorWindow editor (*processor);
        // The flag is set while the editor window exists and is cleared once the window is
        // destroyed at the end of this scope.
        EXPECT_TRUE (processor->editorVisible.load());
        auto& content = editor.content();
        EXPECT_TRUE (content.isShowing());
        const auto image = probe::snapshot (content);
        // The content snapshot comes out at design size.
        EXPECT_EQ (image.getWidth(), 1120);
        EXPECT_EQ (image.getHeight(), 740);
        probe::savePng (image, "editor-as-opened");
        EXPECT_FALSE (probe::tree (content).empty());
    }
    EXPECT_FALSE (processor->editorVisible.load());
}
