#!/usr/bin/env bash
# Runs every fuzzer of a build folder for a bounded time: new inputs go to <build>/corpus/<name>,
# the seeds in fuzz/corpus/<name> are read only, and crashes land in <build>/artifacts.
# Usage: fuzz/run.sh <build folder> <seconds per fuzzer>
# With FUZZ_RUNS set, each fuzzer runs that many inputs from a fixed seed instead of for a time,
# so a CI pass is the same on every machine. FUZZ_JOBS fuzzers run at once (one per core by
# default): each writes only its own corpus, log and artifacts, so running them side by side
# changes no result, and the report comes in a fixed order once all have ended.
set -euo pipefail
# Logging to stderr on every input would slow the fuzzers down by orders of magnitude.
export ORLENTIS_LOG_LEVEL=${ORLENTIS_LOG_LEVEL:-none}

build=${1:-build-fuzz}
seconds=${2:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
seeds="$(cd "$(dirname "$0")" && pwd)/corpus"
mkdir -p "$build/artifacts"

if [ -n "${FUZZ_RUNS:-}" ]; then
  limit=(-seed=1 -runs="$FUZZ_RUNS")
  echo "fuzz: each fuzzer for $FUZZ_RUNS runs, $jobs at once"
else
  limit=(-max_total_time="$seconds")
  echo "fuzz: each fuzzer for ${seconds}s, $jobs at once"
fi

# Records the exit status in a file: a background job's status is gone once `wait -n` has taken it.
run_one() {
  local fuzzer=$1 name
  name=$(basename "$fuzzer")
  local corpora=("$build/corpus/$name")
  mkdir -p "$build/corpus/$name"
  [ -d "$seeds/$name" ] && corpora+=("$seeds/$name")
  local status=0
  "$fuzzer" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "${corpora[@]}" >"$build/$name.log" 2>&1 || status=$?
  echo "$status" >"$build/$name.status"
}

fuzzers=()
for fuzzer in "$build"/bin/*Fuzzer; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done

for fuzzer in "${fuzzers[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$build/$(basename "$fuzzer").status"
  run_one "$fuzzer" &
done
wait

failed=()
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  status=$(cat "$build/$name.status" 2>/dev/null || echo missing)
  echo "fuzz: $name"
  if [ "$status" != 0 ]; then
    failed+=("$name")
    tail -n 30 "$build/$name.log"
  fi
  grep -E '^stat::number_of_executed_units' "$build/$name.log" || true
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: all ${#fuzzers[@]} fuzzers ran clean"
