#pragma once

// The editor test probe: opens the editor, or any single editor component, in a
// real X server and looks at it from inside the process.
//
// The test executable's main (ProbeMain.cpp) starts its own Xvfb (-displayfd, so
// runs never collide), interns the window-manager atoms JUCE looks up, pins
// JUCE_FONT_PATH to the DejaVu fonts, initialises JUCE's GUI and runs every test
// on the message thread. Nothing is asynchronous behind a test's back: call
// probe::pump() to let timers, async updates and repaints run.
//
//   auto processor = probe::makeProcessor();          // ZelVoxProcessor, prepared at 48 kHz / 512
//   probe::EditorWindow editor (*processor);          // whole editor on screen, 1120 x 740
//   auto& ui = editor.content();                      // design root (the Interface)
//   Control dial (processor->parameters, "outputGain", "Output", Control::dial, " dB", {});
//   probe::Window window (dial, { 0, 0, 140, 150 }); // one component in its own window, under ZelLook
//
// (a) tree:    probe::tree (root) -> std::vector<probe::Node> (name, componentId, type, bounds in design
//              units relative to root, visible, showing, enabled, toggled, alpha, tooltip, text, depth);
//              probe::dump (root) -> one line per component; probe::find (root, key) matches the name, then
//              the component id, then the text; findByName / findById / findByText / findAll; findAs<T>.
// (b) events:  probe::click, doubleClick, mouseDown, mouseDrag, mouseUp, drag, move, wheel, key and typeKey
//              dispatch through the window's peer like real input (hit-testing, drag tracking,
//              double-click detection by the probe's own clock); probe::focus (c) gives and keeps the
//              keyboard focus. Positions are in the target's local
//              coordinates; modifiers are juce::ModifierKeys (the mouse button is added for you).
// (c) gestures: probe::GestureCounter counts beginChangeGesture / endChangeGesture and value changes
//              per parameter id of a processor: begins (id), ends (id), open (id), totalOpen(), changes (id).
// (d) pictures: probe::snapshot (component) renders it at scale 1 (design units when it is the root);
//              probe::savePng (image, "name") writes build/tests/screenshots/name.png and returns the file;
//              probe::pixel (image, x, y) reads a colour; probe::near (a, b, tolerance) compares one.
//
// Message thread only (which is the test thread).

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class ZelVoxProcessor;

namespace probe
{
//==============================================================================
// Message loop
// Dispatches every pending message, then keeps dispatching for `milliseconds` more.
void pump (int milliseconds = 0);
// Pumps until `condition` holds or `timeoutMilliseconds` pass; returns the condition.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000);

//==============================================================================
// The processor under test, prepared at 48 kHz with 512-sample blocks unless told otherwise.
std::unique_ptr<ZelVoxProcessor> makeProcessor (bool prepare = true);

//==============================================================================
// Puts one component on the desktop inside a host window of the given size
// (default: the component's own bounds, or 1120 x 740 when it has none). The host
// uses ZelLook unless `withZelLook` is false, so a single widget draws as it does
// inside the editor. The component is placed at `bounds` inside the host.
class Window
{
public:
    Window (juce::Component& content, juce::Rectangle<int> bounds = {}, bool withZelLook = true);
    ~Window();

    juce::Component& host() noexcept;
    juce::ComponentPeer* peer() const;

private:
    struct Host;
    std::unique_ptr<Host> host_;
    juce::Component& content_;
};

// The processor's whole editor (createEditor) on the desktop at `size`.
// content() is the design root: the editor's 1120 x 740 content component when it
// has one (its local coordinates are design units at any window size), else the editor.
class EditorWindow
{
public:
    explicit EditorWindow (ZelVoxProcessor& processor, juce::Point<int> size = { 1120, 740 });
    ~EditorWindow();

    juce::AudioProcessorEditor& editor() noexcept { return *editor_; }
    juce::Component& content() noexcept;
    // Resizes the editor (and its window).
    void setSize (int width, int height);

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor_;
    std::unique_ptr<Window> window_;
};

//==============================================================================
// (a) The component tree
struct Node
{
    juce::Component* component = nullptr;
    juce::String type;           // the C++ class name, demangled
    juce::String name;           // getName()
    juce::String componentId;    // getComponentID()
    juce::Rectangle<int> bounds; // in the root's coordinates (design units for a design root)
    bool visible = false;        // isVisible() of the component itself
    bool showing = false;        // visible together with all its parents up to the root
    bool enabled = false;        // isEnabled() (a disabled parent disables its children)
    bool toggled = false;        // a button's toggle state
    float alpha = 1.0f;          // getAlpha() of the component itself
    juce::String tooltip;        // a TooltipClient's getTooltip()
    juce::String text;           // button text, label text, combo box text, editor text or slider value text
    int depth = 0;               // 0 for the root
};

std::vector<Node> tree (juce::Component& root);
juce::String dump (juce::Component& root);
Node describe (juce::Component& root, juce::Component& component);
juce::Rectangle<int> designBounds (juce::Component& root, juce::Component& component);
// Visible (showing) state relative to the root: the component and every parent up to it.
bool showing (juce::Component& root, juce::Component& component);

juce::Component* findByName (juce::Component& root, const juce::String& name);
juce::Component* findById (juce::Component& root, const juce::String& componentId);
juce::Component* findByText (juce::Component& root, const juce::String& text);
// The name, then the component id, then the text; nullptr when nothing matches.
juce::Component* find (juce::Component& root, const juce::String& key);
std::vector<juce::Component*> findAll (juce::Component& root, const std::function<bool (const Node&)>& match);

template <typename Type>
Type* findAs (juce::Component& root, const juce::String& key)
{
    for (auto* c : findAll (root, [&key] (const Node& n)
                            { return n.name == key || n.componentId == key || n.text == key; }))
        if (auto* typed = dynamic_cast<Type*> (c))
            return typed;
    return nullptr;
}

//==============================================================================
// (b) Synthetic input. Positions are in `target`'s local coordinates; the default
// is its centre. The target must be on the desktop (inside a probe window).
void mouseDown (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {});
void mouseDrag (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {});
void mouseUp (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {});
void move (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {});
void click (juce::Component& target, juce::ModifierKeys mods = {});
void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {});
void doubleClick (juce::Component& target);
void doubleClick (juce::Component& target, juce::Point<float> position);
// Presses at `from`, drags in `steps` equal moves to `to`, releases there unless `release` is false.
void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, int steps = 8,
           juce::ModifierKeys mods = {}, bool release = true);
// One wheel step; deltaY > 0 is "up" (0.1 to 1 is a normal notch).
void wheel (juce::Component& target, juce::Point<float> position, float deltaY, float deltaX = 0.0f);
void wheel (juce::Component& target, float deltaY);
// Gives the target keyboard focus and keeps it there (a late focus event of the X
// server is waited out); true when the target (or a child) has the focus.
bool focus (juce::Component& target);
// Gives the target keyboard focus and sends the key through its window (falls
// back to the target and its parents when the window has no focus). True when handled.
bool key (juce::Component& target, const juce::KeyPress& key);
// A key as the keyboard sends it: through the window of `inWindow` to whatever
// holds the focus there (the window itself when nothing does). Nothing is
// focused first. True when handled.
bool typeKey (juce::Component& inWindow, const juce::KeyPress& key);

//==============================================================================
// (c) Parameter gestures
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessor& processor);
    ~GestureCounter() override;

    int begins (const juce::String& id) const;
    int ends (const juce::String& id) const;
    int open (const juce::String& id) const { return begins (id) - ends (id); }
    int changes (const juce::String& id) const;
    int totalBegins() const;
    int totalEnds() const;
    int totalOpen() const { return totalBegins() - totalEnds(); }
    void reset();

private:
    void parameterValueChanged (int index, float newValue) override;
    void parameterGestureChanged (int index, bool starting) override;
    juce::String idOf (int index) const;

    juce::AudioProcessor& processor_;
    std::map<juce::String, int> begins_, ends_, changes_;
};

//==============================================================================
// (d) Pictures
juce::Image snapshot (juce::Component& component, float scale = 1.0f);
juce::File screenshotDirectory();
juce::File savePng (const juce::Image& image, const juce::String& name);
juce::Colour pixel (const juce::Image& image, int x, int y);
bool near (juce::Colour actual, juce::Colour expected, int tolerance = 6);
juce::String describe (juce::Colour colour);
} // namespace probe
