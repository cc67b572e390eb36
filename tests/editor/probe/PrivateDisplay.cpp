#include "PrivateDisplay.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace probe
{
bool PrivateDisplay::start()
{
    int fds[2];
    if (pipe (fds) != 0)
        return false;
    pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        close (fds[0]);
        if (auto* devNull = std::fopen ("/dev/null", "w"))
        {
            dup2 (fileno (devNull), STDOUT_FILENO);
            dup2 (fileno (devNull), STDERR_FILENO);
        }
        const auto fd = std::to_string (fds[1]);
        const auto screen = std::to_string (screenWidth) + "x" + std::to_string (screenHeight) + "x24";
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                "-noreset", (char*) nullptr);
        _exit (127);
    }
    close (fds[1]);
    std::string number;
    char c = 0;
    while (read (fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (fds[0]);
    if (number.empty())
        return false;
    setenv ("DISPLAY", (":" + number).c_str(), 1);
    return prepare();
}

// A bare X server has no window manager: JUCE looks some protocol atoms up only
// if they exist and loses windows with BadAtom when they do not, so intern them
// all; and park the pointer far from where the test windows open.
bool PrivateDisplay::prepare()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const char* const atoms[] {
        "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "KWM_WIN_DECORATION", "_WIN_HINTS",
    };
    for (auto* name : atoms)
        XInternAtom (display, name, False);
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, screenWidth - 1, screenHeight - 1);
    XSync (display, False);
    XCloseDisplay (display);
    return true;
}

PrivateDisplay::~PrivateDisplay()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
    }
}
} // namespace probe
