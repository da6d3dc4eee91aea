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
  status=$?
  if [ "$status" -ne 0 ] && [ -s "$work/xvfb.log" ]; then echo "the X server said:"; cat "$work/xvfb.log"; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses. Xvfb's own choice (-displayfd) looks only at
# the lock files in /tmp, but the abstract X sockets are shared by every
# root of the machine (a chroot has a /tmp of its own): a client would then
# reach another root's server of that number. So the number is checked
# against both, and the server must answer a client on it before it is
# used: its socket appears before it has finished starting, and a server
# that fails to start on a loaded machine leaves the window without a display.
# The server never resets (-noreset): by default it resets whenever its last
# client leaves (the check above, the accessibility client reading the bus
# address, the bus launcher), and drops a connection it accepted just before:
# on a loaded machine the window's, which then "could not connect to display".
start_display() {
  display=""
  for _ in $(seq 20); do
    n=$((200 + RANDOM % 30000))
    if [ -e "/tmp/.X$n-lock" ] || grep -q "@/tmp/.X11-unix/X$n\( \|$\)" /proc/net/unix; then continue; fi
    Xvfb ":$n" -screen 0 1280x900x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    up=0
    for _ in $(seq 200); do
      kill -0 "$xvfb" 2>/dev/null || break
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then up=1; break; fi
      sleep 0.1
    done
    if [ "$up" -eq 1 ] && kill -0 "$xvfb" 2>/dev/null; then
      pids+=("$xvfb")
      display=":$n"
      break
    fi
    kill "$xvfb" 2>/dev/null || true
  done
  [ -n "$display" ] || { echo "no Xvfb display could be started:"; cat "$work/xvfb.log"; exit 1; }
}

"$sim" --uuid A11Y01 --noise 0 --ignore-stdin >"$work/sim.out" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
port="$(head -n 1 "$work/sim.out")"

start_display
DISPLAY="$display" dbus-run-session -- /usr/bin/python3 "$here/read_table.py" "$app" "$port" "$shot"
