#!/usr/bin/env bash
# Runs the sanitized view tests of a fuzz build folder (target sanitized-view-tests): the crawls that
# use every control of the views and the user-path tests that use the whole application, under
# AddressSanitizer and UBSan. Without a display they run on a private Xvfb server, as a person's
# session would.
# Usage: fuzz/run-view-tests.sh <build folder>
# VIEW_JOBS processes (1 by default) each run a share of the tests (GoogleTest's shards), each on a
# display of its own: the tests mostly wait on windows and fake peers, so two on two cores take about
# half the time of one.
set -euo pipefail

build=${1:-build-fuzz}
jobs=${VIEW_JOBS:-1}
tests="$build/bin/SanitizedViewTests"
# Qt itself is not instrumented; its process-lifetime allocations would drown the report.
# clang-16 has no llvm-symbolizer of its own: the unversioned one names the frames.
symbolizer=$(command -v llvm-symbolizer || true)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0${symbolizer:+:external_symbolizer_path=$symbolizer}}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1${symbolizer:+:external_symbolizer_path=$symbolizer}}

run=("$tests")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  export QT_QPA_PLATFORM=xcb
  run=(xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$tests")
fi

echo "view tests: $tests, $jobs at once"
logs=()
pids=()
for ((shard = 0; shard < jobs; shard++)); do
  log="$build/SanitizedViewTests.log"
  if [ "$jobs" -gt 1 ]; then
    log="$build/SanitizedViewTests.$shard.log"
  fi
  logs+=("$log")
  GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard "${run[@]}" >"$log" 2>&1 &
  pids+=($!)
  # xvfb-run -a takes the first display without a lock file: the next one starts once this one's
  # server has made its lock.
  if [ "$shard" -lt $((jobs - 1)) ]; then
    sleep 2
  fi
done

failed=0
for index in "${!pids[@]}"; do
  log=${logs[$index]}
  if ! wait "${pids[$index]}"; then
    failed=1
    grep -E '^crawler: .*(reached [0-9]+ controls|finding)|^\[  FAILED|ERROR: AddressSanitizer|runtime error' "$log" || true
    tail -n 60 "$log"
    echo "view tests: failed (full log: $log)"
  else
    grep -E '^crawler: .*reached [0-9]+ controls|^\[  (PASSED|SKIPPED) ' "$log" || true
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "view tests: passed"
