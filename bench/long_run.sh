#!/usr/bin/env bash
# The long run: two simulated boards at the simulator's top rate into the
# shown window, on an X server of its own, until every line holds the chosen
# number of samples (16 million by default, about half an hour); then its
# checks. Needs a built tree (build/bin/zamrel_long_run).
#   bench/long_run.sh [SAMPLES_PER_LINE] [RATE_HZ]
# The boards' logs and the report go to $ZAMREL_LONG_RUN_DIR (build/long_run).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
samples="${1:-16000000}"
rate="${2:-1000000}"
out="${ZAMREL_LONG_RUN_DIR:-$root/build/long_run}"
mkdir -p "$out"
QT_QPA_PLATFORM=xcb timeout -k 10 7200 xvfb-run -a -s "-screen 0 1600x1000x24" \
  "$root/build/bin/zamrel_long_run" "$samples" "$rate" "$out" 2>"$out/stderr.log" | tee "$out/report.txt"
