#!/usr/bin/env bash
# Runs every fuzzer of a build folder for a bounded time: new inputs go to <build>/corpus/<name>,
# the seeds in fuzz/corpus/<name> are read only, and crashes land in <build>/artifacts.
# Usage: fuzz/run.sh <build folder> <seconds per fuzzer>
# With FUZZ_RUNS set, each fuzzer runs that many inputs from a fixed seed instead of for a time,
# so a CI pass is the same on every machine.
set -euo pipefail
# Logging to stderr on every input would slow the fuzzers down by orders of magnitude.
export ORLENTIS_LOG_LEVEL=${ORLENTIS_LOG_LEVEL:-none}

build=${1:-build-fuzz}
seconds=${2:-20}
seeds="$(cd "$(dirname "$0")" && pwd)/corpus"
mkdir -p "$build/artifacts"

failed=()
for fuzzer in "$build"/bin/*Fuzzer; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  mkdir -p "$build/corpus/$name"
  corpora=("$build/corpus/$name")
  [ -d "$seeds/$name" ] && corpora+=("$seeds/$name")
  if [ -n "${FUZZ_RUNS:-}" ]; then
    limit=(-seed=1 -runs="$FUZZ_RUNS")
    echo "fuzz: $name for $FUZZ_RUNS runs"
  else
    limit=(-max_total_time="$seconds")
    echo "fuzz: $name for ${seconds}s"
  fi
  if ! "$fuzzer" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" "${corpora[@]}" >"$build/$name.log" 2>&1; then
    failed+=("$name")
    tail -n 30 "$build/$name.log"
  fi
  grep -E '^stat::number_of_executed_units' "$build/$name.log" || true
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all fuzzers ran clean"
