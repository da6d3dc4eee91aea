#!/usr/bin/env bash
# The soak: four simulated boards, each a process on its own pseudo-terminal,
# stream into the real main window (offscreen) for a chosen time; then Stop,
# an export read back by openpyxl, and the four checks (every line a sample,
# memory per sample, posted-call waits, Stop's delay). Exit status 0 when all
# pass. Needs a built tree (build/bin/zamrel_soak).
#   bench/soak.sh [SECONDS] [RATE_HZ]     # default 600 s at 250 readings a second
# RATE_HZ 0 keeps the boards at their fastest preset (25 Hz). The boards'
# logs, the workbooks and the report go to $ZAMREL_SOAK_DIR (build/soak).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
rate="${2:-250}"
out="${ZAMREL_SOAK_DIR:-$root/build/soak}"
mkdir -p "$out"
# A soak that hangs is ended well after its time; its boards end with it.
timeout -k 10 "$((${seconds%.*} + 600))" "$root/build/bin/zamrel_soak" "$seconds" "$rate" "$out" 2>"$out/stderr.log" | tee "$out/report.txt"
