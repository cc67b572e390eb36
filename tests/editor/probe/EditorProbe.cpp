/*
 * Drives the plug-in's editor from tests on a real X display: pumping messages and X events,
 * opening components in desktop windows, walking component trees into Node records, feeding mouse,
 * wheel and key events through a window's peer, counting parameter gestures and saving snapshots.
 * Input goes through send, which throws unless the target is on the desktop, so widgets must first
 * be shown in a Window or EditorWindow. A private event clock spaces presses a second apart so
 * only doubleClick yields a double click, and the pointer follows each press and is parked after
 * each release.
 */
#include "EditorProbe.h"
#include "XEvents.h"

#include "PluginEditor/EditorStyle.h"
#include "PluginEditor/ZelLook.h"
#include "PluginProcessor/PluginProcessor.h"

#include <cxxabi.h>

namespace juce
{
// The framework's own one-message dispatch (declared only inside its sources).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace probe
{
//==============================================================================
void pump (int milliseconds)
{
    // The do-while makes pump(0) do one full pass before returning.
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        // Until the X server and the message queue are both quiet (bounded: a
        // busy timer must not keep a pump going).
        for (int round = 0; round < 20; ++round)
        {
            deliverXEvents();
            auto dispatched = false;
            while (juce::dispatchNextMessageOnSystemQueue (true))
                dispatched = true;
            if (! dispatched)
                break;
        }
        // Sleeps only when a duration was asked, so pump() returns as soon as the queue is quiet.
        if (milliseconds > 0)
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

// Pumps before each check, so a condition already true after one pump succeeds even with a zero
// timeout; returns false once the deadline passes.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    for (;;)
    {
        pump();
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        juce::Thread::sleep (2);
    }
}

//==============================================================================
std::unique_ptr<ZelVoxProcessor> makeProcessor (bool prepare)
{
    auto processor = std::make_unique<ZelVoxProcessor>();
    if (prepare)
    {
        // prepare sets 48 kHz and 512-sample blocks and prepares to play; without it the processor
        // stays unprepared.
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
    }
    return processor;
}

//==============================================================================
struct Window::Host : public juce::Component
{
    explicit Host (bool withZelLook)
    {
        // With ZelLook set on the host, the content added below inherits it unless it sets a look
        // of its own.
        if (withZelLook)
            setLookAndFeel (&look);
        setOpaque (true);
        // The window keeps the focus it gets when it opens, so no widget starts
        // with a focus ring that a person would not see; tests give focus explicitly.
        setWantsKeyboardFocus (true);
    }
    // Detaches the look before the `look` member is destroyed, which happens after this body runs.
    ~Host() override { setLookAndFeel (nullptr); }
    void paint (juce::Graphics& g) override { g.fillAll (zel_style::chassis); }

    ZelLook look;
};

Window::Window (juce::Component& content, juce::Rectangle<int> bounds, bool withZelLook)
    : host_ (std::make_unique<Host> (withZelLook)), content_ (content)
{
    // Empty bounds fall back to the content's own bounds, or to 1120 x 740 if those are empty too.
    if (bounds.isEmpty())
        bounds = content.getBounds().isEmpty() ? juce::Rectangle<int> (0, 0, 1120, 740) : content.getBounds();
    // Sizing the host to the bounds' bottom-right lets content placed at an offset fit entirely
    // inside it.
    host_->setSize (bounds.getRight(), bounds.getBottom());
    host_->addAndMakeVisible (content);
    content.setBounds (bounds);
    host_->setTopLeftPosition (0, 0);
    host_->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    host_->setVisible (true);
    host_->toFront (false);
    // Waits up to 5 s for the window to show and get a peer.
    pumpUntil ([this] { return host_->isShowing() && host_->getPeer() != nullptr; }, 5000);
    // Ask the X server for the focus and wait for its focus event, which hands the
    // focus to the window's component: arriving later, it would take the focus
    // away from a widget the test focuses next.
    host_->getPeer()->grabFocus();
    pumpUntil ([this] { return host_->hasKeyboardFocus (true); }, 2000);
    pump (20);
}

Window::~Window()
{
    // The content belongs to the caller, so it is detached before the host leaves the desktop and
    // is destroyed.
    host_->removeChildComponent (&content_);
    host_->removeFromDesktop();
    pump();
}

juce::Component& Window::host() noexcept { return *host_; }
juce::ComponentPeer* Window::peer() const { return host_->getPeer(); }

//==============================================================================
EditorWindow::EditorWindow (ZelVoxProcessor& processor, juce::Point<int> size)
    : editor_ (processor.createEditorIfNeeded())
{
    // Throws so a test fails loudly instead of dereferencing a null editor.
    if (editor_ == nullptr)
        throw std::runtime_error ("the processor made no editor");
    // Shown without the host's ZelLook, so the editor draws with whatever look it sets itself.
    window_ = std::make_unique<Window> (*editor_, juce::Rectangle<int> (0, 0, size.x, size.y), false);
    pump (20);
}

EditorWindow::~EditorWindow()
{
    // The window goes first so the editor is detached from the host before it is destroyed.
    window_.reset();
    editor_.reset();
    pump();
}

juce::Component& EditorWindow::content() noexcept
{
    // The content keeps the design size whatever the window's (the editor scales it).
    for (auto* child : editor_->getChildren())
        if (child->getWidth() == 1120 && child->getHeight() == 740)
            return *child;
    // Falls back to the editor itself when no child has the 1120 x 740 size.
    return *editor_;
}

void EditorWindow::setSize (int width, int height)
{
    window_->host().setSize (width, height);
    // Host and editor are resized together and events pumped so layout settles before the test
    // reads it.
    editor_->setBounds (0, 0, width, height);
    pump (20);
}

//==============================================================================
namespace
{
juce::String typeName (const juce::Component& c)
{
    int status = 0;
    // Falls back to the mangled name when demangling fails; free accepts the null it then returns.
    auto* demangled = abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status);
    juce::String result (status == 0 && demangled != nullptr ? demangled : typeid (c).name());
    std::free (demangled);
    return result;
}

// The first matching widget kind decides the text; a slider reports its value as the text it would
// display.
juce::String textOf (juce::Component& c)
{
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        return button->getButtonText();
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        return label->getText();
    if (auto* combo = dynamic_cast<juce::ComboBox*> (&c))
        return combo->getText();
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
        return editor->getText();
    if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        return slider->getTextFromValue (slider->getValue());
    return {};
}

// Pre-order depth-first walk, so each parent precedes its children and the root has depth 0.
void collect (juce::Component& root, juce::Component& c, int depth, std::vector<Node>& out)
{
    auto node = describe (root, c);
    node.depth = depth;
    out.push_back (node);
    for (auto* child : c.getChildren())
        collect (root, *child, depth + 1, out);
}
} // namespace

Node describe (juce::Component& root, juce::Component& c)
{
    Node n;
    n.component = &c;
    n.type = typeName (c);
    n.name = c.getName();
    n.componentId = c.getComponentID();
    // Bounds are in the root's coordinates so Nodes from any depth can be compared directly.
    n.bounds = designBounds (root, c);
    n.visible = c.isVisible();
    n.showing = showing (root, c);
    n.enabled = c.isEnabled();
    if (auto* button = dynamic_cast<juce::Button*> (&c))
        n.toggled = button->getToggleState();
    n.alpha = c.getAlpha();
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        n.tooltip = client->getTooltip();
    n.text = textOf (c);
    return n;
}

juce::Rectangle<int> designBounds (juce::Component& root, juce::Component& c)
{
    if (&c == &root)
        return root.getLocalBounds();
    return root.getLocalArea (&c, c.getLocalBounds());
}

// Walks up from c; a hidden component before reaching root gives false, reaching root gives true,
// and a component outside root's tree is showing when all its ancestors are visible.
bool showing (juce::Component& root, juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (! p->isVisible())
            return false;
        if (p == &root)
            return true;
    }
    return true;
}

std::vector<Node> tree (juce::Component& root)
{
    std::vector<Node> out;
    collect (root, root, 0, out);
    return out;
}

juce::String dump (juce::Component& root)
{
    juce::String out;
    for (const auto& n : tree (root))
    {
        // One line per node, indented two spaces per depth, e.g. juce::TextButton bounds=30 260
        // 120 34 text="Load"; flags appear only when they differ from the usual.
        out << juce::String::repeatedString ("  ", n.depth) << n.type;
        if (n.name.isNotEmpty())
            out << " name=\"" << n.name << "\"";
        if (n.componentId.isNotEmpty())
            out << " id=\"" << n.componentId << "\"";
        out << " bounds=" << n.bounds.toString() << (n.visible ? "" : " hidden") << (n.showing ? "" : " not-showing")
            << (n.enabled ? "" : " disabled") << (n.toggled ? " on" : "");
        if (n.alpha < 1.0f)
            out << " alpha=" << n.alpha;
        if (n.text.isNotEmpty())
            out << " text=\"" << n.text << "\"";
        if (n.tooltip.isNotEmpty())
            out << " tooltip=\"" << n.tooltip << "\"";
        out << "\n";
    }
    return out;
}

// Matches come back in tree order, so first() returns the shallowest earlier match.
std::vector<juce::Component*> findAll (juce::Component& root, const std::function<bool (const Node&)>& match)
{
    std::vector<juce::Component*> found;
    for (const auto& n : tree (root))
        if (match (n))
            found.push_back (n.component);
    return found;
}

namespace
{
juce::Component* first (juce::Component& root, const std::function<bool (const Node&)>& match)
{
    auto all = findAll (root, match);
    return all.empty() ? nullptr : all.front();
}
} // namespace

juce::Component* findByName (juce::Component& root, const juce::String& name)
{
    return first (root, [&] (const Node& n) { return n.name == name; });
}

juce::Component* findById (juce::Component& root, const juce::String& componentId)
{
    return first (root, [&] (const Node& n) { return n.componentId == componentId; });
}

juce::Component* findByText (juce::Component& root, const juce::String& text)
{
    return first (root, [&] (const Node& n) { return n.text == text; });
}

// Name is tried before component ID, and ID before displayed text.
juce::Component* find (juce::Component& root, const juce::String& key)
{
    if (auto* c = findByName (root, key))
        return c;
    if (auto* c = findById (root, key))
        return c;
    return findByText (root, key);
}

//==============================================================================
namespace
{
// The probe's own event clock: separate presses lie a second apart, so only
// doubleClick makes a double click, however fast the test runs.
juce::int64 eventClock = 0;

juce::int64 advanceClock (int milliseconds)
{
    // Each event is stamped at least `milliseconds` after the last one and never before the real
    // clock; a gap of 1000 puts a press a second after the previous event.
    eventClock = juce::jmax (eventClock + milliseconds, juce::Time::currentTimeMillis());
    return eventClock;
}

void send (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int gap)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        throw std::runtime_error (("probe: " + typeName (target) + " \"" + target.getName()
                                   + "\" is not on the desktop; open it in a probe::Window")
                                      .toStdString());
    const auto where = peer->getComponent().getLocalPoint (&target, position);
    // currentModifiers is set too, so code reading the global modifiers sees the same buttons the
    // event carries.
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            advanceClock (gap));
}

juce::ModifierKeys held (juce::ModifierKeys mods)
{
    // Adds the left button when no button is given, so a plain press is a left press.
    return mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
}

juce::ModifierKeys released (juce::ModifierKeys mods)
{
    return mods.withoutMouseButtons();
}

juce::Point<float> centreOf (juce::Component& c)
{
    return c.getLocalBounds().toFloat().getCentre();
}

// The X server's own pointer follows a press and is parked again after the
// release. The framework re-reads the real pointer whenever a widget re-checks
// its hover state mid-press (a button's 100 ms flash timer after a quick click,
// a focus change); a pointer left far from the press would make the button let
// go of it, and the click would be lost.
void pointerTo (juce::Point<int> screenPosition)
{
    juce::Desktop::setMousePosition (screenPosition);
    pump();
}

void parkPointer()
{
    pointerTo (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).getBottomRight() - juce::Point<int> (1, 1));
}

void press (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods, int gap)
{
    // The real pointer is moved onto the target first, then a buttonless move and, 1 ms later, the
    // press.
    pointerTo (target.localPointToGlobal (position).roundToInt());
    send (target, position, released (mods), gap);
    send (target, position, held (mods), 1);
}
} // namespace

void move (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    send (target, position, released (mods), 5);
    pump();
}

void mouseDown (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    // A 1000 ms gap keeps this press from pairing with an earlier one into a double click.
    press (target, position, mods, 1000);
    pump();
}

void mouseDrag (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    send (target, position, held (mods), 5);
    pump();
}

void mouseUp (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    send (target, position, released (mods), 5);
    // Clears the global modifiers, so no button appears held after the release.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    pump();
    parkPointer();
}

void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    mouseDown (target, position, mods);
    mouseUp (target, position, mods);
}

void click (juce::Component& target, juce::ModifierKeys mods)
{
    click (target, centreOf (target), mods);
}

void doubleClick (juce::Component& target, juce::Point<float> position)
{
    // First press after a 1 s gap, then release, second press and release each 20 ms apart, close
    // enough to pair.
    press (target, position, {}, 1000);
    send (target, position, {}, 20);
    press (target, position, {}, 20);
    send (target, position, {}, 20);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    pump();
    parkPointer();
}

void doubleClick (juce::Component& target)
{
    doubleClick (target, centreOf (target));
}

void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, int steps,
           juce::ModifierKeys mods, bool release)
{
    mouseDown (target, from, mods);
    // At least one step; step i moves i/steps of the way, so the last drag lands exactly on `to`.
    steps = juce::jmax (1, steps);
    for (int i = 1; i <= steps; ++i)
        mouseDrag (target, from + (to - from) * ((float) i / (float) steps), mods);
    if (release)
        mouseUp (target, to, mods);
}

void wheel (juce::Component& target, juce::Point<float> position, float deltaY, float deltaX)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        throw std::runtime_error ("probe: the wheel target is not on the desktop");
    // A move first puts the pointer over the target; the wheel event follows 300 ms later on the
    // clock.
    send (target, position, {}, 5);
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                            peer->getComponent().getLocalPoint (&target, position), advanceClock (300), details);
    pump();
}

void wheel (juce::Component& target, float deltaY)
{
    wheel (target, centreOf (target), deltaY);
}

bool focus (juce::Component& target)
{
    // A focus event of the X server still on its way can move the focus once more;
    // grab again until the focus has stayed put for a few rounds.
    int steady = 0;
    // Up to 100 rounds of about 10 ms; the loop ends once focus has held for three rounds in a
    // row.
    for (int round = 0; round < 100 && steady < 3; ++round)
    {
        if (! target.hasKeyboardFocus (true))
        {
            steady = 0;
            target.grabKeyboardFocus();
        }
        else
            ++steady;
        pump (10);
    }
    return target.hasKeyboardFocus (true);
}

bool key (juce::Component& target, const juce::KeyPress& keyPress)
{
    focus (target);
    auto handled = false;
    // With focus the key goes through the peer like a real keypress; otherwise each ancestor's
    // keyPressed is tried until one handles it.
    if (target.hasKeyboardFocus (true))
    {
        if (auto* peer = target.getPeer())
            handled = peer->handleKeyPress (keyPress);
    }
    else
    {
        for (auto* c = &target; c != nullptr && ! handled; c = c->getParentComponent())
            handled = c->keyPressed (keyPress);
    }
    pump();
    return handled;
}

bool typeKey (juce::Component& inWindow, const juce::KeyPress& keyPress)
{
    auto* peer = inWindow.getPeer();
    if (peer == nullptr)
        throw std::runtime_error ("probe: the key's window is not on the desktop");
    // The key goes to whatever holds focus in that window, without focusing anything first.
    const auto handled = peer->handleKeyPress (keyPress);
    pump();
    return handled;
}

//==============================================================================
GestureCounter::GestureCounter (juce::AudioProcessor& processor) : processor_ (processor)
{
    // Listens to every parameter; the counter must be destroyed before the processor so listeners
    // are removed from live parameters.
    for (auto* parameter : processor_.getParameters())
        parameter->addListener (this);
}

GestureCounter::~GestureCounter()
{
    for (auto* parameter : processor_.getParameters())
        parameter->removeListener (this);
}

namespace
{
int lookUp (const std::map<juce::String, int>& counts, const juce::String& id)
{
    const auto it = counts.find (id);
    // IDs never seen count as 0.
    return it == counts.end() ? 0 : it->second;
}

int sum (const std::map<juce::String, int>& counts)
{
    int total = 0;
    for (const auto& entry : counts)
        total += entry.second;
    return total;
}
} // namespace

int GestureCounter::begins (const juce::String& id) const { return lookUp (begins_, id); }
int GestureCounter::ends (const juce::String& id) const { return lookUp (ends_, id); }
int GestureCounter::changes (const juce::String& id) const { return lookUp (changes_, id); }
int GestureCounter::totalBegins() const { return sum (begins_); }
int GestureCounter::totalEnds() const { return sum (ends_); }

// Clears all three maps so a test can count only the gestures of a later step.
void GestureCounter::reset()
{
    begins_.clear();
    ends_.clear();
    changes_.clear();
}

juce::String GestureCounter::idOf (int index) const
{
    const auto& parameters = processor_.getParameters();
    // Falls back to the index as text when the parameter has no ID.
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[index]))
        return withId->paramID;
    return juce::String (index);
}

void GestureCounter::parameterValueChanged (int index, float)
{
    // Counts changes per ID; the new value itself is not kept.
    ++changes_[idOf (index)];
}

void GestureCounter::parameterGestureChanged (int index, bool starting)
{
    // One map for begins and one for ends, so matched gestures show equal totals.
    ++(starting ? begins_ : ends_)[idOf (index)];
}

//==============================================================================
juce::Image snapshot (juce::Component& component, float scale)
{
    // Snapshots include child components and are rendered at the given scale.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::File screenshotDirectory()
{
    // The directory comes from a build-time definition and is created if missing.
    juce::File directory (ZEL_SCREENSHOT_DIR);
    directory.createDirectory();
    return directory;
}

juce::File savePng (const juce::Image& image, const juce::String& name)
{
    // Appends ".png" unless present, so "widgets-panel" becomes widgets-panel.png; the old file is
    // deleted first because a FileOutputStream on an existing file appends to it.
    auto file = screenshotDirectory().getChildFile (name.endsWithIgnoreCase (".png") ? name : name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        throw std::runtime_error (("probe: cannot write " + file.getFullPathName()).toStdString());
    return file;
}

juce::Colour pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y);
}

bool near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Each RGB channel must lie within the tolerance; alpha is not compared.
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
           && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
           && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

juce::String describe (juce::Colour colour)
{
    // Prints alpha then RGB in lower-case hex, e.g. 0xff203040.
    return "0x" + colour.toDisplayString (true).toLowerCase();
}
} // namespace probe
