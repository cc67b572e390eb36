#pragma once

#include <sys/types.h>

namespace probe
{
// An Xvfb of the process's own, started with -displayfd so that runs never
// collide; DISPLAY points at it once start() succeeds. The server goes when this
// object does (or when the process dies). Also interns the window-manager atoms
// JUCE looks up and parks the pointer far from where probe windows open.
class PrivateDisplay
{
public:
    static constexpr int screenWidth = 2400, screenHeight = 1600;

    PrivateDisplay() = default;
    ~PrivateDisplay();
    PrivateDisplay (const PrivateDisplay&) = delete;
    PrivateDisplay& operator= (const PrivateDisplay&) = delete;

    bool start();

private:
    static bool prepare();

    pid_t pid = -1;
};
} // namespace probe
