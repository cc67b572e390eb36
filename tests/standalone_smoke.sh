#!/usr/bin/env bash
# Starts the standalone application on a display (Xvfb when none is given),
# waits for its window, asks it to close and checks that it exits cleanly.
# Usage: standalone_smoke.sh APP XCLOSE [SCREENSHOT.png]
set -u
app="$1"
xclose="$2"
shot="${3:-}"
own_display=0
home="$(mktemp -d)"
cleanup() {
    [ -n "${app_pid:-}" ] && kill -9 "$app_pid" 2>/dev/null
    [ "$own_display" = 1 ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display number itself and writes it once it is ready to
    # accept clients, so runs side by side never collide and no polling is needed.
    Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp -noreset 3>"$home/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    own_display=1
    for _ in $(seq 100); do
        [ -s "$home/display" ] && break
        if ! kill -0 "$xvfb_pid" 2>/dev/null; then echo "Xvfb did not start"; exit 1; fi
        sleep 0.1
    done
    [ -s "$home/display" ] || { echo "Xvfb did not report a display within 10 s"; exit 1; }
    export DISPLAY=":$(head -n1 "$home/display")"
fi
"$xclose" --intern

HOME="$home" "$app" >"$home/app.log" 2>&1 &
app_pid=$!

# The framework may replace its first window while it starts, so the window is
# looked up by its title again whenever it is used.
findWindow() { xwininfo -root -tree 2>/dev/null | grep -m1 '"ZelVox+"' | awk '{print $1}'; }

window=""
for _ in $(seq 150); do
    window="$(findWindow)"
    [ -n "$window" ] && break
    if ! kill -0 "$app_pid" 2>/dev/null; then
        echo "the application exited before showing its window"; cat "$home/app.log"; exit 1
    fi
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "no \"ZelVox+\" window appeared within 15 s"; cat "$home/app.log"; exit 1
fi
echo "window $window is up"
sleep 1
if [ -n "$shot" ]; then
    window="$(findWindow)"
    xwd -silent -id "$window" -out "$home/window.xwd" && convert "$home/window.xwd" "$shot" && echo "screenshot saved to $shot"
fi

# Close it as a window manager's close button would, so the normal shut-down
# runs; ask the current window again every second in case the one asked was
# being replaced.
for tick in $(seq 0 99); do
    kill -0 "$app_pid" 2>/dev/null || break
    if [ $((tick % 10)) = 0 ]; then
        window="$(findWindow)"
        [ -n "$window" ] && "$xclose" "$window"
    fi
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "the application did not exit within 10 s of being asked to close"; exit 1
fi
wait "$app_pid"; rc=$?
app_pid=""
if [ "$rc" -ne 0 ]; then
    echo "the application exited with status $rc"; cat "$home/app.log"; exit 1
fi
[ -f "$home/.config/ZelVox+.settings" ] && echo "settings written to ~/.config/ZelVox+.settings"
echo "closed cleanly"
