// The probe's hand on the X connection: makes the server's pending events reach
// the framework at once.

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "XEvents.h"

namespace probe
{
void deliverXEvents()
{
    auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowing != nullptr ? windowing->getDisplay() : nullptr;
    if (display == nullptr)
        return;

    // XSync returns once the server has handled every request sent so far and
    // the events they caused (focus changes above all) sit in Xlib's queue. The
    // framework reads that queue only when the connection's socket turns
    // readable, which it no longer does for events already read: they would
    // wait for unrelated traffic and land at a random later moment, between a
    // test's press and release for instance. So hand them over now.
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (display));
}
} // namespace probe
