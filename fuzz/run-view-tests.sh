#!/usr/bin/env bash
# Runs the sanitized view tests of a fuzz build folder (target sanitized-view-tests): the crawls that
# use every control of the views and the user-path tests that use the whole application, under
# AddressSanitizer and UBSan. Without a display they run on a private Xvfb server, as a person's
# session would.
# Usage: fuzz/run-view-tests.sh <build folder>
# Each test runs in a process of its own, VIEW_JOBS at once (1 by default), each on a display of its
# own: the tests mostly wait on windows and fake peers, and a few user paths take most of the time,
# so a queue of single tests keeps every job busy where GoogleTest's fixed shards left one idle.
set -euo pipefail

build=${1:-build-fuzz}
jobs=${VIEW_JOBS:-1}
tests="$build/bin/SanitizedViewTests"
logs="$build/view-tests"
# Qt itself is not instrumented; its process-lifetime allocations would drown the report.
# clang-16 has no llvm-symbolizer of its own: the unversioned one names the frames.
symbolizer=$(command -v llvm-symbolizer || true)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0${symbolizer:+:external_symbolizer_path=$symbolizer}}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1${symbolizer:+:external_symbolizer_path=$symbolizer}}

# The listing: "Suite." lines, each followed by its tests indented by two spaces (parameterized ones
# carry "  # GetParam() = ..." after the name).
mapfile -t cases < <(QT_QPA_PLATFORM=offscreen "$tests" --gtest_list_tests |
  awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }')
if [ ${#cases[@]} -eq 0 ]; then
  echo "view tests: $tests lists no tests"
  exit 1
fi

run=("$tests")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  export QT_QPA_PLATFORM=xcb
  run=(xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$tests")
fi

rm -rf "$logs"
mkdir -p "$logs"
# Records the exit status in a file: a background job's status is gone once `wait -n` has taken it.
run_one() {
  local index=$1 status=0
  "${run[@]}" --gtest_filter="${cases[$index]}" >"$logs/$index.log" 2>&1 || status=$?
  echo "$status" >"$logs/$index.status"
}

echo "view tests: $tests, ${#cases[@]} tests, $jobs at once"
for index in "${!cases[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$index" &
  # xvfb-run -a takes the first display without a lock file: the next one starts once this one's
  # server has made its lock.
  if [ "$jobs" -gt 1 ]; then
    sleep 1
  fi
done
wait

failed=()
for index in "${!cases[@]}"; do
  log="$logs/$index.log"
  status=$(cat "$logs/$index.status" 2>/dev/null || echo missing)
  if [ "$status" != 0 ]; then
    failed+=("${cases[$index]}")
    grep -E '^crawler: .*(reached [0-9]+ controls|finding)|^\[  FAILED|ERROR: AddressSanitizer|runtime error' "$log" || true
    tail -n 60 "$log"
    echo "view tests: ${cases[$index]} failed (exit $status, full log: $log)"
  else
    grep -E '^crawler: .*reached [0-9]+ controls|^\[  SKIPPED \] [^0-9]' "$log" || true
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "view tests: failed: ${failed[*]}"
  exit 1
fi
echo "view tests: passed (${#cases[@]} tests)"
