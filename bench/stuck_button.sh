#!/usr/bin/env bash
# A button stuck down in Button mode, end to end: the window under Xvfb (or
# offscreen without Xvfb) with one simulated board pressing its button
# PRESSES times a second for SECONDS, first a board with both sensors, then a
# Voltage-only board whose every press logs an error line. Each run reports
# the UI thread's worst lateness, the canvas's paints, how long Stop took and
# the memory; reports and screenshots go to $ZAMREL_STUCK_DIR (build/stuck).
#   bench/stuck_button.sh [SECONDS] [PRESSES]     # default 60 s at 2900 presses a second
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
presses="${2:-2900}"
out="${ZAMREL_STUCK_DIR:-$root/build/stuck}"
mkdir -p "$out"
run() {
  if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x900x24" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$@"
  fi
}
for board in both voltage-only; do
  echo "== $board =="
  run timeout -k 10 "$((${seconds%.*} + 300))" "$root/build/bin/zamrel_stuck_button" "$seconds" "$presses" \
    "$out/$board" "$board" 2>"$out/$board.stderr" | tee "$out/$board.txt"
done
