#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Opens web addresses with the desktop's launcher ("xdg-open"), started with
// the address as its one argument: no shell ever reads the address, so a
// crafted link cannot run commands. Finished launchers are reaped by reap();
// any still running when the launcher goes are waited for on a detached
// thread, never killed (the launcher may be the browser itself).
class LinkLauncher
{
public:
    LinkLauncher() = default;
    ~LinkLauncher();

    // True when the launcher process started. Only "https://" addresses are
    // opened.
    bool open (const juce::String& url);

    // Collects the launchers that have ended. Message thread.
    void reap();

    int running() const { return static_cast<int> (children.size()); }

private:
    std::vector<std::unique_ptr<juce::ChildProcess>> children;

    JUCE_DECLARE_NON_COPYABLE (LinkLauncher)
};

// A hyperlink that opens its address through a LinkLauncher instead of the
// framework's shell command.
class LauncherLink : public juce::HyperlinkButton
{
public:
    explicit LauncherLink (LinkLauncher& launcherToUse) : launcher (launcherToUse) {}

    // The address is kept as given and shown whole as the tooltip. The
    // framework's URL form is never set: it would re-encode the address, drop
    // its query from the tooltip, and its assignment copies an empty post-data
    // block with a null memcpy (undefined behaviour). clicked() opens the
    // address itself, so the button's own URL stays unused.
    void setAddress (const juce::String& newAddress)
    {
        address = newAddress;
        setTooltip (newAddress);
    }

    const juce::String& getAddress() const { return address; }

    void clicked() override { launcher.open (address); }

private:
    LinkLauncher& launcher;
    juce::String address;
};
