#pragma once

// The probe's record of repaints: every area a component, or any child of it, asks
// to have repainted, in the component's own coordinates, for as long as the
// recorder lives. A display that repaints only what moved is checked with it: the
// picture before a change, with the recorded areas painted anew, must be the
// picture after the change.
//
//   probe::RepaintRecorder repaints (display);
//   const auto before = probe::snapshot (display);
//   repaints.clear();
//   ... change what the display shows ...
//   const auto after = probe::snapshot (display);
//   EXPECT_EQ (probe::differingPixels (repaints.applyTo (before, after), after), 0);
//
// Message thread only. The component must be visible for its repaints to count.

#include <juce_gui_basics/juce_gui_basics.h>

namespace probe
{
class RepaintRecorder
{
public:
    explicit RepaintRecorder (juce::Component& component);
    ~RepaintRecorder();

    const juce::RectangleList<int>& areas() const noexcept { return recorded; }
    void clear() { recorded.clear(); }

    // `before`, its pixels inside the recorded areas replaced by those of `after`:
    // what a window that showed `before` shows once the recorded repaints are painted.
    juce::Image applyTo (const juce::Image& before, const juce::Image& after) const;

private:
    struct Tap;
    juce::Component& component;
    juce::RectangleList<int> recorded;
};

// How many raw pixels differ between two pictures (all of them when their sizes or
// formats differ).
int differingPixels (const juce::Image& a, const juce::Image& b);
} // namespace probe
