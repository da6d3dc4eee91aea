#!/usr/bin/env bash
# The data table read by an accessibility client: the window on an Xvfb
# display of its own, one simulated board, a D-Bus session with the AT-SPI
# bus, and read_table.py as the client.
#
#   tests/a11y/table_over_atspi.sh ZAMREL_PROGRAM BOARD_SIM_PROGRAM [SCREENSHOT]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
app="$1"
sim="$2"
shot="${3:-$(mktemp -d)/table_over_atspi.png}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n 1 "$work/display")"

"$sim" --uuid A11Y01 --noise 0 --ignore-stdin >"$work/sim.out" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
port="$(head -n 1 "$work/sim.out")"

DISPLAY="$display" dbus-run-session -- /usr/bin/python3 "$here/read_table.py" "$app" "$port" "$shot"
