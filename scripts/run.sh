#!/usr/bin/env bash
# Installs what is needed, builds, and starts the application. Arguments are
# passed through, so `scripts/run.sh --demo` starts it with two simulated boards.
# The board simulator is built beside it, for the README's example.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Only what the application needs: the tests and their toolchain come with
# scripts/test.sh.
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
cmake --build "$root/build" --target zamrel zamrel-board-sim -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting under Xvfb." >&2
  exec xvfb-run -a -s "-screen 0 1280x900x24" "$root/build/bin/zamrel" "$@"
fi
exec "$root/build/bin/zamrel" "$@"
