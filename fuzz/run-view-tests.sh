#!/usr/bin/env bash
# Runs the sanitized view tests of a fuzz build folder (target sanitized-view-tests): the crawls that
# use every control of the views and the user-path tests that use the whole application, under
# AddressSanitizer and UBSan. Without a display they run on a private Xvfb server, as a person's
# session would.
# Usage: fuzz/run-view-tests.sh <build folder>
set -euo pipefail

build=${1:-build-fuzz}
tests="$build/bin/SanitizedViewTests"
log="$build/SanitizedViewTests.log"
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

echo "view tests: $tests"
if ! "${run[@]}" >"$log" 2>&1; then
  grep -E '^crawler: .*(reached [0-9]+ controls|finding)|^\[  FAILED|ERROR: AddressSanitizer|runtime error' "$log" || true
  tail -n 60 "$log"
  echo "view tests: failed (full log: $log)"
  exit 1
fi
grep -E '^crawler: .*reached [0-9]+ controls|^\[  (PASSED|SKIPPED) ' "$log" || true
echo "view tests: passed"
