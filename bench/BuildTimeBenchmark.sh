#!/usr/bin/env bash
# How long a fresh checkout takes to build and test on a small machine: clones the committed tree,
# points ccache at an empty folder of the run's own, and times `make test` and `.ci/run` on the given
# cores. Each of the two starts from its own fresh clone and its own empty cache, as CI does.
# The shared ccache (ccache -k cache_dir) is never read or written.
#
# Usage: bench/BuildTimeBenchmark.sh [--cores 0,1] [--jobs 2] [--only test|ci|build] [--repo DIR]
#                                    [--work DIR] [--keep]
#   --cores  the CPUs the run is pinned to (taskset -c); --jobs defaults to their number
#   --only   test: `make test` alone; ci: `.ci/run` alone; build: `make build` alone
#   --repo   the checkout to clone (default: this one; only committed work is measured)
#   --work   where clones and caches go (default: a new folder under /tmp, removed unless --keep)
# Prints, per phase, the wall time in minutes and its exit status; for `.ci/run` also the minute at
# which each of its steps ended (make test, compile-alone, the fuzz build, the fuzzers, the sanitized
# view tests), and every log's path.
set -euo pipefail

cores=0,1
jobs=""
only=""
repo="$(cd "$(dirname "$0")/.." && pwd)"
work=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --repo) repo=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
if [ -z "$jobs" ]; then
  jobs=$(taskset -c "$cores" nproc)
fi
if [ -z "$work" ]; then
  work=$(mktemp -d /tmp/orlentis-build-bench.XXXXXX)
fi
mkdir -p "$work"
[ "$keep" -eq 1 ] || trap 'rm -rf "$work"' EXIT

echo "build benchmark: $(git -C "$repo" rev-parse --short HEAD) on cores $cores, $jobs jobs, in $work"
echo "load at start: $(cut -d' ' -f1-3 /proc/loadavg)"

# run <name> <command...>: a fresh clone and an empty cache, the command timed on the cores; each
# output line is stamped with the seconds since the start.
run() {
  local name=$1
  shift
  local clone="$work/$name" cache="$work/$name-ccache" log="$work/$name.log"
  rm -rf "$clone" "$cache"
  git clone -q "$repo" "$clone"
  mkdir -p "$cache"
  local start status
  start=$(date +%s)
  set +e
  (cd "$clone" && CCACHE_DIR="$cache" taskset -c "$cores" "$@" 2>&1) |
    while IFS= read -r line; do printf '%6d %s\n' $(($(date +%s) - start)) "$line"; done >"$log"
  status=${PIPESTATUS[0]}
  set -e
  local seconds=$(($(date +%s) - start))
  printf '%-10s %6.1f min  exit %d  log %s\n' "$name" "$(echo "$seconds / 60" | bc -l)" "$status" "$log"
  if [ "$name" = ci ]; then
    # The second each step of .ci/run ended at: the line that ends it, or the one the next step prints first.
    local step pattern at
    for step in "make test:^ *[0-9]+ Total Test time" "compile-alone:^ *[0-9]+ compile-alone: [0-9]+ of" \
                "fuzz build:^ *[0-9]+ fuzz: each fuzzer" "fuzzers:^ *[0-9]+ view tests: " \
                "view tests:^ *[0-9]+ view tests: (passed|failed)"; do
      pattern=${step#*:}
      at=$(grep -m1 -E "$pattern" "$log" | awk '{print $1}' || true)
      [ -n "$at" ] && printf '%-10s %6.1f min  (its %s ended here)\n' "" "$(echo "$at / 60" | bc -l)" "${step%%:*}"
    done
  fi
  if [ "$name" != build ]; then
    grep -m1 -E 'tests passed' "$log" | cut -c8- || true
  fi
}

case "$only" in
  "") run test make test JOBS="$jobs"; run ci env JOBS="$jobs" .ci/run ;;
  test) run test make test JOBS="$jobs" ;;
  ci) run ci env JOBS="$jobs" .ci/run ;;
  build) run build make build JOBS="$jobs" ;;
  *) echo "--only takes test, ci or build" >&2; exit 2 ;;
esac
echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
