#!/usr/bin/env bash
# Installs what ZelVox+ needs, builds everything and runs every test:
#  1. the unit, product and GUI tests (the GUI test starts its own Xvfb), and the
#     renders of every unit and of the chain against their reference hashes;
#  2. the units and their tests built with Clang as well, and run;
#  3. the units, the state/preset restore cases, the assistant's parsing and the
#     editor tests again under AddressSanitizer and UndefinedBehaviorSanitizer
#     (the editor's and processor's code also with float-cast-overflow, which GCC's "undefined"
#     group leaves out);
#  4. the processor's tests under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
bash "$root/scripts/install-deps.sh"

echo "=== Release build and tests"
bash "$root/scripts/build.sh"
cd "$root/build"
# The HTTPS tests time cancellation in milliseconds: run them on their own
# rather than beside the whole suite (with the 30-second deadline, label "slow").
timed='RavuzHTTPS|RavuzService'
# --no-tests=error: a filter that matches nothing fails instead of passing.
ctest -j"$jobs" --output-on-failure --no-tests=error --timeout 600 -E "$timed"
ctest -j4 --output-on-failure --no-tests=error --timeout 600 -R "$timed"

echo "=== The units with Clang"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-clang" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZEL_UNITS_ONLY=ON -DZEL_BUILD_BENCHMARKS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$root/build-clang" -j"$jobs"
cd "$root/build-clang"
ctest -j"$jobs" --output-on-failure --no-tests=error --timeout 600 -L units

echo "=== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZEL_SANITIZE=ON -DZEL_BUILD_BENCHMARKS=OFF -DZEL_CURL_DIR="$root/build/curl"
cmake --build "$root/build-asan" -j"$jobs" --target ZelUnitTests ZelAssistantTests ZelProductTests ZelEditorTests
cd "$root/build-asan"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest -j"$jobs" --output-on-failure --no-tests=error --timeout 900 -L units
ctest -j"$jobs" --output-on-failure --no-tests=error --timeout 900 -L product \
      -R 'StateRestore|StateRoundTrip|StateLoad|StateBlock|PresetFile|FactoryPreset|FactoryPrograms|Program|NonFiniteHostValues'
ctest -j"$jobs" --output-on-failure --no-tests=error --timeout 900 -L assistant \
      -R 'Ravuz(Parse|Validate|Request|Providers|Offline)'
UBSAN_OPTIONS="$UBSAN_OPTIONS:suppressions=$root/scripts/ubsan-juce.supp" \
    ctest -j"$jobs" --output-on-failure --no-tests=error --timeout 900 -L editor

echo "=== ThreadSanitizer"
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZEL_SANITIZE_THREAD=ON -DZEL_BUILD_BENCHMARKS=OFF -DZEL_CURL_DIR="$root/build/curl"
cmake --build "$root/build-tsan" -j"$jobs" --target ZelProductTests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    "$root/build-tsan/tests/ZelProductTests" --gtest_filter='Processor*'
echo "=== All tests passed"
