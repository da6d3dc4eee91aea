#!/usr/bin/env bash
# Installs the Debian packages of the project. Safe to run again: apt-get
# skips what is already there.
#
#   scripts/install-deps.sh            what building and running the application needs (scripts/run.sh)
#   scripts/install-deps.sh --test     that and the test toolchain (scripts/test.sh)
#   scripts/install-deps.sh --list run|test   prints one of the two lists
#
# scripts/check-build-packages.py, a step of the test command, fails when the
# build uses a package that neither list brings in.
set -euo pipefail

# Building and running: the compiler, the libraries and their headers, Xvfb
# for a machine without a display, the fonts of the texts, the CA
# certificates of the update check.
run_packages=(
  build-essential cmake pkg-config
  qt6-base-dev libqcustomplot-dev libgl1-mesa-dev
  libserialport-dev libfribidi-dev libxlsxwriter-dev zlib1g-dev nlohmann-json3-dev libcurl4-openssl-dev
  libmosquitto-dev
  xvfb xauth ca-certificates
  fonts-liberation fonts-dejavu-core fonts-noto-color-emoji
)

# The tests, the benchmarks, the sanitizer and fuzz builds, and what the
# tests drive the window and read its files with (the accessibility bus and
# its Python client among them).
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
  x11-utils xdotool imagemagick locales python3 python3-openpyxl openssl
  at-spi2-core python3-pyatspi dbus-daemon mosquitto
)

case "${1:-}" in
  "") packages=("${run_packages[@]}"); with_tests=0 ;;
  --test) packages=("${run_packages[@]}" "${test_packages[@]}"); with_tests=1 ;;
  --list)
    case "${2:-}" in
      run) printf '%s\n' "${run_packages[@]}" ;;
      test) printf '%s\n' "${test_packages[@]}" ;;
      *) echo "usage: $0 --list run|test" >&2; exit 2 ;;
    esac
    exit 0 ;;
  *) echo "usage: $0 [--test | --list run|test]" >&2; exit 2 ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# One test runs the window under a comma-decimal locale.
if [ "$with_tests" -eq 1 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi
