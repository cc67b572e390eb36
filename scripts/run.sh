#!/usr/bin/env bash
# Installs what ZelVox+ needs, builds the standalone application and starts it.
# Without a display it runs the application under Xvfb for a few seconds and
# saves a screenshot of its window to zelvox-screenshot.png instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" --target ZelVox_Standalone xclose
app="$root/build/Source/ZelVox_artefacts/Release/Standalone/ZelVox+"
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$app"
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -q imagemagick >/dev/null
echo "No display: running ZelVox+ under Xvfb and taking a screenshot."
bash "$root/tests/standalone_smoke.sh" "$app" "$root/build/tests/xclose" "$root/zelvox-screenshot.png"
