#!/usr/bin/env python3
"""Checks that every ctest entry with a time limit outlasts its hung case: the test main's watchdog ends
a case past its limit, names it and prints where each thread stands (gdb may take its own limit for
that), so an entry that ctest ends first would name only itself. An entry runs many cases one after
another, each within its own limit: a hang in its last case is named only after the others have had
theirs, so the entry's limit must hold the sum of its cases' limits.

Usage: check_test_limits.py <source folder> <ctest> <build folder>"""
import fnmatch
import json
import os
import pathlib
import re
import subprocess
import sys

root = pathlib.Path(sys.argv[1])
ctest, build = sys.argv[2], sys.argv[3]
header = (root / "tests/Support/CaseWatchdog.h").read_text()
source = (root / "tests/Support/CaseWatchdog.cpp").read_text()
default_case_limit = int(re.search(r"kDefaultLimit\{(\d+)\}", header).group(1))
limit_variable = re.search(r'kLimitVariable = "(\w+)"', header).group(1)
debugger = int(re.search(r"kDebuggerSeconds = (\d+);", source).group(1))
# Room for the other threads' stacks and the helpers' end once the last case is named.
margin = debugger + 30

listings = {}


def cases_of(executable):
    """The test executable's cases, "Suite.name" each; None for a program that is not a test executable."""
    if executable not in listings:
        listing = subprocess.run([executable, "--gtest_list_tests"], capture_output=True, text=True,
                                 env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), timeout=120)
        cases, suite = [], None
        for line in listing.stdout.splitlines() if listing.returncode == 0 else []:
            if not line.startswith(" ") and line.endswith(".") or re.match(r"^\S+\.\s+#", line):
                suite = line.split()[0]
            elif line.startswith("  ") and suite:
                cases.append(suite + line.split()[0])
        listings[executable] = cases
    return listings[executable]


def selected(cases, gtest_filter):
    """The cases a --gtest_filter selects: patterns with * and ?, ':' between them, '-' before those left out."""
    positive, _, negative = gtest_filter.partition("-")
    def matches(name, patterns):
        return any(fnmatch.fnmatchcase(name, pattern) for pattern in patterns.split(":") if pattern)
    return [name for name in cases if matches(name, positive or "*") and not matches(name, negative)]


def case_count(command):
    """How many cases the entry's command runs: those of the test executable it starts, as filtered."""
    # The filter may be an argument of its own or inside a shell command's text.
    filters = [found for argument in command for found in re.findall(r"--gtest_filter=([^\s\"']+)", argument)]
    for index, argument in enumerate(command):
        if not (os.path.isfile(argument) and os.access(argument, os.X_OK)) or argument.endswith((".py", ".sh")):
            continue
        if not pathlib.Path(argument).name.endswith("Tests"):
            continue
        cases = cases_of(argument)
        if filters:
            cases = selected(cases, filters[-1])
        return len(cases)
    return 1


def case_limit(test):
    """The watchdog's limit for each case of the entry: the default, or the entry's environment's."""
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            for setting in prop["value"]:
                name, _, value = setting.partition("=")
                if name == limit_variable and value.isdigit():
                    return int(value)
    return default_case_limit


if __name__ == "__main__":
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
    failures = []
    tests = json.loads(listing.stdout).get("tests", [])
    for test in tests:
        limits = [float(prop["value"]) for prop in test.get("properties", []) if prop["name"] == "TIMEOUT"]
        if not limits:
            continue
        count = case_count(test.get("command", []))
        each = case_limit(test)
        needed = count * each + margin
        if limits[0] < needed:
            failures.append(f"{test['name']}: a limit of {limits[0]:g} s ends it before a hung case is named "
                            f"({count} cases of {each} s each, {debugger} s for gdb: give it {needed} s or more)")
    for failure in failures:
        print(failure)
    print(f"{len(tests)} ctest entries checked, {len(failures)} failed")
    sys.exit(1 if failures else 0)
