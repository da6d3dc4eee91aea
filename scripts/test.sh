#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite:
# the normal build, then the sensor-link tests again under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$jobs"

# The link and the simulator alone, without widgets, under ThreadSanitizer.
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DZAMREL_TSAN=ON -DZAMREL_WITH_GUI=OFF
cmake --build "$root/build-tsan" -j "$jobs"

# Many cases wait on timed handshakes with simulated boards; they run side by side.
status=0
echo "== tests =="
(cd "$root/build" && ctest -j 12 --timeout 120 --output-on-failure) || status=1
echo "== sensor link under ThreadSanitizer =="
(cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest -j 12 --timeout 180 --output-on-failure) || status=1
exit "$status"
