/* Asks an X11 window to close the way a window manager's close button does
   (WM_DELETE_WINDOW), so an application runs its normal shut-down.
   Usage: xclose WINDOW-ID, or xclose --intern before the application starts.
   Exit status: 0 sent, 3 no such window (it may have been replaced), 1 no
   display, 2 usage.

   --intern creates the atoms the framework only looks up if they exist: on a
   bare X server with no window manager none of them does, and a window that
   then uses an unknown (zero) atom is killed by the server with BadAtom. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failedRequest = 0;

static int noteError (Display* display, XErrorEvent* error)
{
    (void) display;
    failedRequest = error->error_code;
    return 0;
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: xclose WINDOW-ID | --intern\n");
        return 2;
    }
    Display* display = XOpenDisplay (NULL);
    if (display == NULL)
    {
        fprintf (stderr, "xclose: cannot open the display\n");
        return 1;
    }
    if (strcmp (argv[1], "--intern") == 0)
    {
        static const char* const names[] = {
            "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_CHANGE_STATE", "WM_STATE",
            "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
            "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
            "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
            "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "KWM_WIN_DECORATION", "_WIN_HINTS"
        };
        for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i)
            XInternAtom (display, names[i], False);
        XCloseDisplay (display);
        return 0;
    }
    XSetErrorHandler (noteError);
    Window window = (Window) strtoul (argv[1], NULL, 0);
    XEvent event;
    memset (&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
    return failedRequest != 0 ? 3 : 0;
}
