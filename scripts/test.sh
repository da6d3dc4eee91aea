#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite:
# the normal build, the sensor-link tests again under ThreadSanitizer, the
# fuzz targets with the widget-free libraries under Clang's thread-safety
# analysis, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The processors this process may run on (nproc follows taskset); the
# builds and the suites take as many jobs.
jobs="$(nproc)"

"$root/scripts/install-deps.sh" --test

# The four trees, the soak's and the fuzzers' files take about 5 GB; a full
# disk otherwise shows only as a compiler that cannot write its output.
run_gb=5
for place in "$root" "${TMPDIR:-/tmp}"; do
  free_kb="$(df -Pk "$place" | awk 'NR == 2 { print $4 }')"
  if [ "$free_kb" -lt $((run_gb * 1024 * 1024)) ]; then
    echo "WARNING: $((free_kb / 1024)) MB free in $place; a whole run of this script takes about $run_gb GB" >&2
  fi
done

# The build is most of the command's time. Three trees compile each
# program's sources as one (a unity build); the sanitizer tree of the whole
# suite compiles file by file, so that a file that leans on another's
# includes still fails there. Every tree keeps line tables only (-g1, the
# sanitizer trees by their options): a failing case's stack and a profile
# need no more, and full debug information takes a fifth longer to compile.
# No tree builds what the command does not run: the benchmarks are left out,
# the soak stays.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DZAMREL_BENCHMARKS=OFF
cmake --build "$root/build" -j "$jobs"

# Everything that starts a thread, without widgets, under ThreadSanitizer: the
# link and the simulator, the views' copies under the manager's mutex, the
# export's background work and the update check. Debian's Qt is not
# instrumented, so the window's own tests stay out of this tree.
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug -DZAMREL_TSAN=ON -DZAMREL_WITH_GUI=OFF \
  -DCMAKE_UNITY_BUILD=ON
cmake --build "$root/build-tsan" -j "$jobs"

# The fuzz targets, built with clang and its sanitizers, and with them the
# widget-free libraries under clang's thread-safety analysis: state guarded
# by the manager's mutex touched without it, or a function that needs the
# mutex called without it, fails this build.
cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAMREL_FUZZ=ON -DBUILD_TESTING=OFF \
  -DZAMREL_THREAD_SAFETY=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_UNITY_BUILD=ON
cmake --build "$root/build-fuzz" -j "$jobs"

# Everything again, window tests included, under AddressSanitizer and
# UndefinedBehaviorSanitizer (the options are built into the programs). The
# application's sources compile file by file here; the test programs, two
# thirds of this tree's compiling and compiled file by file by no user, as
# one file each, as in build/.
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DZAMREL_ASAN=ON -DZAMREL_UNITY_TESTS=ON
cmake --build "$root/build-asan" -j "$jobs"

# Each step that fails is named again at the end, with what it failed,
# where a reader of only the last lines of the output sees it.
failures=()
fail() {
  failures+=("FAILED: $1" "${2:-}")
}
# A tree's failed cases and, in short, what each reported; the whole of it
# is in the tree's LastTest.log.
failed_cases() {
  local log="$1/Testing/Temporary"
  if [ -s "$log/LastTestsFailed.log" ]; then sed 's/^/    /' "$log/LastTestsFailed.log"; fi
  grep -h -A4 -E ": Failure$|ERROR: [A-Za-z]*Sanitizer|runtime error" "$log/LastTest.log" 2>/dev/null |
    head -40 | sed 's/^/      /' || true
}
# Every Debian package whose headers or libraries the four trees used must
# come from scripts/install-deps.sh; what scripts/run.sh builds, from its own list.
echo "== Debian packages of the build =="
/usr/bin/python3 "$root/scripts/check-build-packages.py" --run-targets zamrel,zamrel-board-sim \
  "$root/build" "$root/build-tsan" "$root/build-fuzz" "$root/build-asan" || fail "the Debian packages of the build"

# A case runs a window, boards on pseudo-terminals or a child program, and
# spends most of its time waiting on them (a third of a processor on average,
# measured on two): two cases a processor keep the processors busy, and every
# case waits for what it needs rather than for a time.
case_jobs=$((jobs * 2))
echo "== tests =="
(cd "$root/build" && ctest -j "$case_jobs" --timeout 120 --output-on-failure) || fail "the tests in build/" "$(failed_cases "$root/build")"
# The soak for 30 s: four boards into the window, then its four checks.
echo "== soak, 30 s =="
ZAMREL_SOAK_DIR="$root/build/soak-30" "$root/bench/soak.sh" 30 || fail "the soak (build/soak-30/report.txt)" \
  "$(grep -E "^FAIL" "$root/build/soak-30/report.txt" 2>/dev/null | sed 's/^/    /')"
echo "== every thread's code, without widgets, under ThreadSanitizer =="
(cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest -j "$case_jobs" --timeout 180 --output-on-failure) || fail "the tests in build-tsan/" "$(failed_cases "$root/build-tsan")"
echo "== everything under AddressSanitizer and UndefinedBehaviorSanitizer =="
# A report ends its program with status 86 and leaves a mark in
# sanitizer-reports/, so that a child whose status no test judges still counts.
rm -f "$root"/build-asan/sanitizer-reports/*
(cd "$root/build-asan" && ctest -j "$case_jobs" --timeout 300 --output-on-failure) || fail "the tests in build-asan/" "$(failed_cases "$root/build-asan")"
if compgen -G "$root/build-asan/sanitizer-reports/*" >/dev/null; then
  echo "sanitizer reports (each is on its program's standard error; build-asan/Testing/Temporary/LastTest.log has them all):"
  cat "$root"/build-asan/sanitizer-reports/*
  fail "sanitizer reports in build-asan/sanitizer-reports/"
fi
echo "== fuzzing, ${ZAMREL_FUZZ_SECONDS:-60} s a target, all targets side by side =="
fuzzers=("$root"/build-fuzz/bin/fuzz_*)
fuzz_pids=()
mkdir -p "$root/build-fuzz/crashes"
for fuzzer in "${fuzzers[@]}"; do
  name="$(basename "$fuzzer")"
  name="${name#fuzz_}"
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  cp -n "$root/tests/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
  dict=()
  if [ -f "$root/tests/fuzz/$name.dict" ]; then dict=(-dict="$root/tests/fuzz/$name.dict"); fi
  # Qt's font library keeps its caches to the end; nothing of ours is hidden.
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp" \
    "$fuzzer" "${dict[@]}" -max_total_time="${ZAMREL_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$root/build-fuzz/crashes/$name-" "$corpus" > "$root/build-fuzz/$name.log" 2>&1 &
  fuzz_pids+=("$!")
done
for i in "${!fuzzers[@]}"; do
  name="$(basename "${fuzzers[$i]}")"
  name="${name#fuzz_}"
  if ! wait "${fuzz_pids[$i]}"; then
    echo "fuzz_$name found a failure; the input is in build-fuzz/crashes/:"
    grep -E "ERROR|runtime error|check failed|SUMMARY|Test unit written" "$root/build-fuzz/$name.log" | head -20
    fail "fuzz_$name" "    the input is in build-fuzz/crashes/"
  else
    echo "fuzz_$name: $(grep -E '^Done' "$root/build-fuzz/$name.log" | tail -1)"
  fi
done
echo "== summary =="
if [ "${#failures[@]}" -eq 0 ]; then
  echo "every step passed"
  exit 0
fi
printf '%s\n' "${failures[@]}" | sed '/^$/d'
exit 1
