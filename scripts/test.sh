#!/usr/bin/env bash
# Installs what ZelVox+ needs, builds everything and runs every test:
# the unit, product and GUI tests (the GUI test starts its own Xvfb), then the
# units' tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
(cd "$root/build" && ctest -j"$(nproc)" --output-on-failure --timeout 600)

# The units again with sanitizers (no JUCE in them, so this build is quick).
cmake -S "$root" -B "$root/build-sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZEL_SANITIZE=ON -DZEL_BUILD_BENCHMARKS=OFF -DZEL_CURL_DIR="$root/build/curl"
cmake --build "$root/build-sanitize" -j"$(nproc)" --target ZelUnitTests
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest -j"$(nproc)" -L units --output-on-failure --timeout 900)
