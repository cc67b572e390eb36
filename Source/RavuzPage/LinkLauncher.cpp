#include "RavuzPage/LinkLauncher.h"

#include <thread>

LinkLauncher::~LinkLauncher()
{
    reap();
    if (children.empty())
        return;

    // A launcher that is still running is left to finish on its own; the
    // waiting thread reaps it so it does not linger as a zombie.
    std::thread ([waiting = std::move (children)]
                 {
                     for (const auto& child : waiting)
                         child->waitForProcessToFinish (-1);
                 })
        .detach();
}

bool LinkLauncher::open (const juce::String& url)
{
    reap();
    if (! url.startsWith ("https://"))
        return false;

    auto child = std::make_unique<juce::ChildProcess>();
    if (! child->start (juce::StringArray { "xdg-open", url }, 0))
        return false;

    children.push_back (std::move (child));
    return true;
}

void LinkLauncher::reap()
{
    // isRunning() collects the exit status of a child that has ended.
    children.erase (std::remove_if (children.begin(), children.end(),
                                    [] (const auto& child) { return ! child->isRunning(); }),
                    children.end());
}
