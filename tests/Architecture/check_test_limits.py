#!/usr/bin/env python3
"""Checks that every ctest entry with a time limit outlasts a hung case: the test main's watchdog ends
a case past its limit, names it and prints where each thread stands (gdb may take its own limit for
that), so an entry that ctest ends first would name only itself.

Usage: check_test_limits.py <source folder> <ctest> <build folder>"""
import json
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(sys.argv[1])
ctest, build = sys.argv[2], sys.argv[3]
header = (root / "tests/Support/CaseWatchdog.h").read_text()
source = (root / "tests/Support/CaseWatchdog.cpp").read_text()
case_limit = int(re.search(r"kDefaultLimit\{(\d+)\}", header).group(1))
debugger = int(re.search(r"kDebuggerSeconds = (\d+);", source).group(1))
# Room for the case's set-up and tear-down, the other threads' stacks and the helpers' end.
needed = case_limit + debugger + 30

listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
failures = []
tests = json.loads(listing.stdout).get("tests", [])
for test in tests:
    for prop in test.get("properties", []):
        if prop["name"] == "TIMEOUT" and float(prop["value"]) < needed:
            failures.append(f"{test['name']}: a limit of {prop['value']:g} s ends it before its hung case is named "
                            f"(the case limit of {case_limit} s, {debugger} s for gdb: give it {needed} s or more)")
for failure in failures:
    print(failure)
print(f"{len(tests)} ctest entries checked, {len(failures)} failed")
sys.exit(1 if failures else 0)
