#!/usr/bin/env bash
# The Monitor view end to end: the window under Xvfb with two simulated boards
# (the second in mV and A) streaming at 25 Hz, for a chosen time (default ten
# minutes). Reports the window's average CPU, how long a click on Stop took to
# reach each board, and leaves a screenshot of the end of the run.
#   bench/e2e_monitor.sh [SECONDS] [RATE_HZ]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
rate="${2:-25}"
bin="$root/build/bin"
out="${ZAMREL_E2E_DIR:-$root/build/e2e}"
display=":${ZAMREL_E2E_DISPLAY:-87}"
mkdir -p "$out"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT

Xvfb "$display" -screen 0 1280x900x24 >"$out/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
sleep 1
"$bin/zamrel-board-sim" --uuid E2EA --rate "$rate" --print-commands --ignore-stdin >"$out/board_a.log" 2>&1 &
pids+=($!)
"$bin/zamrel-board-sim" --uuid E2EB --units mV,A --rate "$rate" --print-commands --ignore-stdin >"$out/board_b.log" 2>&1 &
pids+=($!)
sleep 0.5
ports="$(head -1 "$out/board_a.log"):$(head -1 "$out/board_b.log")"
ZAMREL_SYSTEM_PORTS=0 ZAMREL_EXTRA_PORTS="$ports" "$bin/zamrel" >"$out/app.log" 2>&1 &
app=$!
pids+=("$app")
xdotool search --sync --name "Zamrel Measurement App" >/dev/null

# The toolbar's first two buttons at the window's default size.
click() { xdotool mousemove "$1" "$2" click 1; }
click 80 23   # Scan
sleep 4
click 190 23  # Start
sleep 2

ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
hz="$(getconf CLK_TCK)"
start_ticks="$(ticks)"
start_time="$(date +%s.%N)"
for ((m = 60; m <= seconds; m += 60)); do
  sleep 60
  echo "after $m s: $(awk -v t="$(ticks)" -v s="$start_ticks" -v hz="$hz" -v e="$(date +%s.%N)" -v b="$start_time" \
    'BEGIN { printf "%.1f %% of one core on average", 100 * (t - s) / hz / (e - b) }')"
done
sleep $((seconds % 60))
end_ticks="$(ticks)"
end_time="$(date +%s.%N)"
import -window root "$out/end_of_run.png"

clicked="$(date +%s.%N)"
click 190 23  # Stop
sleep 2
import -window root "$out/after_stop.png"
awk -v t="$end_ticks" -v s="$start_ticks" -v hz="$hz" -v e="$end_time" -v b="$start_time" \
  'BEGIN { printf "window CPU over %.0f s: %.1f %% of one core\n", e - b, 100 * (t - s) / hz / (e - b) }'
for board in a b; do
  stop="$(awk -v c="$clicked" '$2 == "STOP!" && $1 >= c { print $1; exit }' "$out/board_$board.log")"
  awk -v s="$stop" -v c="$clicked" -v n="$board" \
    'BEGIN { if (s == "") print "board " n ": no STOP"; else printf "board %s: STOP %.0f ms after the click\n", n, 1000 * (s - c) }'
done
echo "screenshots: $out/end_of_run.png, $out/after_stop.png"
