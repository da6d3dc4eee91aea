#!/usr/bin/env bash
# The package check against this build tree: with the install script's own
# lists it passes; with zlib1g-dev left out of them it fails and names it,
# and with libserialport-dev moved to the test list it names that as a
# package the run command needs; a tree of another generator is refused.
#
#   tests/packages/check_names_a_missing_package.sh SOURCE_ROOT BUILD_TREE
set -euo pipefail
root="$1"
tree="$2"
checker=("/usr/bin/python3" "$root/scripts/check-build-packages.py")
check=("${checker[@]}" "$tree")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# A stand-in for scripts/install-deps.sh that prints its lists changed by sed.
fake_list() {
  cat >"$work/install-deps.sh" <<SCRIPT
#!/usr/bin/env bash
case "\$2" in
  run) "$root/scripts/install-deps.sh" --list run | sed -e '$1' ;;
  test) "$root/scripts/install-deps.sh" --list test | sed -e '$2' ;;
esac
SCRIPT
  chmod +x "$work/install-deps.sh"
}

if ! out="$("${check[@]}" 2>&1)"; then
  echo "FAIL: the check fails with the install script's own lists:"; echo "$out"; failed=1
fi

fake_list '/^zlib1g-dev$/d' ''
if out="$(ZAMREL_INSTALL_DEPS="$work/install-deps.sh" "${check[@]}" 2>&1)"; then
  echo "FAIL: the check passes without zlib1g-dev"; failed=1
fi
grep -q '^MISSING PACKAGE: zlib1g-dev is neither in scripts/install-deps.sh nor pulled in' <<<"$out" \
  || { echo "FAIL: zlib1g-dev is not named:"; echo "$out"; failed=1; }

fake_list '/^libserialport-dev$/d' '$a libserialport-dev'
if out="$(ZAMREL_INSTALL_DEPS="$work/install-deps.sh" "${check[@]}" 2>&1)"; then
  echo "FAIL: the check passes with libserialport-dev among the test packages only"; failed=1
fi
grep -q '^MISSING PACKAGE: libserialport-dev is used by what scripts/run.sh builds' <<<"$out" \
  || { echo "FAIL: libserialport-dev is not named as a run package:"; echo "$out"; failed=1; }

# A tree of another generator keeps its dependencies where the check does not
# read them; it must be refused, not found to use nothing.
mkdir -p "$work/ninja-tree/CMakeFiles/zamrel.dir" "$work/ninja-tree/CMakeFiles/zamrel-board-sim.dir"
sed 's/^CMAKE_GENERATOR:INTERNAL=.*/CMAKE_GENERATOR:INTERNAL=Ninja/' "$tree/CMakeCache.txt" >"$work/ninja-tree/CMakeCache.txt"
status=0
out="$("${checker[@]}" "$work/ninja-tree" 2>&1)" || status=$?
if [ "$status" -ne 2 ] || ! grep -q 'was generated for Ninja' <<<"$out"; then
  echo "FAIL: a Ninja tree gives status $status:"; echo "$out"; failed=1
fi

[ "$failed" -eq 0 ] && echo "PASS: the check names what the install script leaves out"
exit "$failed"
