#!/usr/bin/env bash
# scripts/tsan fails a pass in which an executable ran no case, skipped ones not counted, and passes
# one that ran its cases: checked on the probe's cases from a folder of its own (counting needs no
# sanitizer). Usage: check_tsan_script.sh <source folder> <CaseWatchdogProbe>
set -u
root=$1
probe=$(realpath "$2")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir "$folder/bin"
ln -s "$probe" "$folder/bin/CaseWatchdogProbe"
status=0
# filter, the status scripts/tsan must end with
for run in "WatchdogProbe.Skips 1" "WatchdogProbe.Passes 0" "WatchdogProbe.Passes:WatchdogProbe.Skips 0"; do
  set -- $run
  GTEST_FILTER=$1 "$root/scripts/tsan" "$folder" CaseWatchdogProbe >"$folder/out" 2>&1
  ended=$?
  if [ "$ended" -ne "$2" ]; then
    echo "scripts/tsan with GTEST_FILTER=$1 ended with $ended, not $2:"
    cat "$folder/out"
    status=1
  else
    echo "GTEST_FILTER=$1: $(grep -E '^tsan: (CaseWatchdogProbe ran no case|clean|failed)' "$folder/out" | head -n 1)"
  fi
done
exit $status
