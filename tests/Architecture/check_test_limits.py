#!/usr/bin/env python3
"""Checks that every ctest entry with a time limit outlasts its hung case: the test main's watchdog ends
a case past its limit, names it and prints where each thread stands (gdb may take its own limit for
that), so an entry that ctest ends first would name only itself. An entry runs many cases one after
another, each within its own limit, and then the program's exit within the exit limit: a hang in its
last case, or in an exit routine, is named only after the others have had theirs, so the entry's limit
must hold the sum of its cases' limits and the exit's. And every entry's limit stays under CI's limit
for the whole run (.ci/run): an entry that needs more is split (a suite's cases shared out among
entries, OrlentisTestSuites.cmake).

An entry's command is read as it runs: an `sh -c` script is split as the shell splits it (its `;`,
`&&` and `|` end a command, quotes and `$0`, `$1` as the shell takes them), and the cases counted are
those of the test executable's command, with its --gtest_filter (or GTEST_FILTER) and its shard
(GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX) from the command or the entry's environment.

Usage: check_test_limits.py <source folder> <ctest> <build folder>
       check_test_limits.py --planted <source folder> <ctest> <test executable>
The second form checks the check: it writes entries with the faults it must find (a filter ended by
the shell's `;`, a short limit, a limit past CI's, a shard) into a folder of their own and fails
unless exactly those fail."""
import fnmatch
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

planted = sys.argv[1:2] == ["--planted"]
arguments = sys.argv[2:] if planted else sys.argv[1:]
root = pathlib.Path(arguments[0])
ctest = arguments[1]
header = (root / "tests/Support/CaseWatchdog.h").read_text()
source = (root / "tests/Support/CaseWatchdog.cpp").read_text()
default_case_limit = int(re.search(r"kDefaultLimit\{(\d+)\}", header).group(1))
exit_limit = int(re.search(r"kExitLimit\{(\d+)\}", header).group(1))
limit_variable = re.search(r'kLimitVariable = "(\w+)"', header).group(1)
debugger = int(re.search(r"kDebuggerSeconds = (\d+);", source).group(1))
ci_limit = int(re.search(r"^limit_minutes=(\d+)$", (root / ".ci/run").read_text(), re.M).group(1)) * 60
# Room for the other threads' stacks and the helpers' end once the last case is named.
margin = debugger + 30

listings = {}


def cases_of(executable):
    """The test executable's cases, "Suite.name" each, in the order it runs them."""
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


ASSIGNMENT = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)=(.*)$", re.S)
SEPARATORS = {";", "&&", "||", "|", "&", "(", ")", "\n"}


def shell_commands(script, positional):
    """The simple commands of an `sh -c` script, as word lists: split at the shell's separators, with
    quotes removed and $0, $1 ... replaced by the script's arguments."""
    lexer = shlex.shlex(script, posix=True, punctuation_chars=";&|()")
    lexer.whitespace_split = True
    lexer.commenters = ""
    commands, words = [], []
    for token in lexer:
        if token in SEPARATORS or set(token) <= set(";&|()"):
            commands.append(words)
            words = []
            continue
        words.append(re.sub(r"\$\{?(\d)\}?", lambda found: positional[int(found.group(1))]
                            if int(found.group(1)) < len(positional) else "", token))
    commands.append(words)
    return [command for command in commands if command]


def commands_of(command):
    """The commands an entry runs, as word lists: the entry's own, or those of its shell script."""
    for index, word in enumerate(command):
        if os.path.basename(word) in ("sh", "bash", "dash") and command[index + 1:index + 2] == ["-c"]:
            script, positional = command[index + 2], command[index + 3:]
            return [command[:index] + words for words in shell_commands(script, positional)]
    return [command]


def is_test_executable(word):
    return (os.path.isfile(word) and os.access(word, os.X_OK) and not word.endswith((".py", ".sh"))
            and pathlib.Path(word).name.endswith("Tests"))


def case_count(command, environment):
    """How many cases the entry's command runs: those of the test executable it starts, as filtered
    and sharded; 1 for a command that starts none."""
    for words in commands_of(command):
        found = [index for index, word in enumerate(words) if is_test_executable(word)]
        if not found:
            continue
        settings = dict(environment)
        # Assignments before the executable: the shell's own, `env` and `cmake -E env`.
        for word in words[:found[0]]:
            if match := ASSIGNMENT.match(word):
                settings[match.group(1)] = match.group(2)
        filters = [word.partition("=")[2] for word in words[found[0] + 1:] if word.startswith("--gtest_filter=")]
        cases = cases_of(words[found[0]])
        if filters or settings.get("GTEST_FILTER"):
            cases = selected(cases, filters[-1] if filters else settings["GTEST_FILTER"])
        total, index = settings.get("GTEST_TOTAL_SHARDS", ""), settings.get("GTEST_SHARD_INDEX", "")
        if total.isdigit() and index.isdigit() and int(total) > 0:
            # GoogleTest's rule: the n-th selected case runs in shard n modulo the count.
            cases = [name for position, name in enumerate(cases) if position % int(total) == int(index)]
        return len(cases)
    return 1


def entry_environment(test):
    settings = {}
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            for setting in prop["value"]:
                name, _, value = setting.partition("=")
                settings[name] = value
    return settings


def case_limit(environment):
    """The watchdog's limit for each case of the entry: the default, or the entry's environment's."""
    value = environment.get(limit_variable, "")
    return int(value) if value.isdigit() else default_case_limit


def failures_of(build):
    """The entries of the build folder's ctest whose limit is too short or past CI's, each with why."""
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True, check=True)
    tests = json.loads(listing.stdout).get("tests", [])
    failures = {}
    for test in tests:
        limits = [float(prop["value"]) for prop in test.get("properties", []) if prop["name"] == "TIMEOUT"]
        if not limits:
            continue
        environment = entry_environment(test)
        count = case_count(test.get("command", []), environment)
        each = case_limit(environment)
        ending = min(each, exit_limit) if each > 0 else 0
        needed = count * each + ending + margin
        if limits[0] < needed:
            failures[test["name"]] = (f"a limit of {limits[0]:g} s ends it before a hung case is named ({count} cases "
                                      f"of {each} s each, {ending} s for the exit, {debugger} s for gdb: give it "
                                      f"{needed} s or more)")
        elif limits[0] >= ci_limit:
            failures[test["name"]] = (f"a limit of {limits[0]:g} s is not under CI's {ci_limit} s for the whole run "
                                      f"({count} cases): split it")
    return len(tests), failures


def check_planted(executable):
    """Writes entries with the faults the check must find beside entries without them, and tells whether
    exactly the faulty ones fail."""
    with tempfile.TemporaryDirectory(prefix="test-limits-") as folder:
        # A name the check takes for a test executable's.
        probe = pathlib.Path(folder) / "PlantedTests"
        probe.symlink_to(pathlib.Path(executable).resolve())
        each, ending = default_case_limit, min(default_case_limit, exit_limit)
        def room(count):
            return count * each + ending + margin
        shell = 'folder=$(mktemp -d) && SHOTS="$folder" "$0" --gtest_filter={}; status=$?; rm -rf "$folder"; exit $status'
        everything = "WatchdogProbe.Passes:WatchdogProbe.Skips:WatchdogProbe.JoinsAHungThreadAtExit"
        entries = {
            # name: (command, limit, environment, whether the check must fail it)
            "ShellFilterEndedBySemicolon": (["sh", "-c", shell.format(everything), probe], room(2), [], True),
            "ShellFilterWithRoom": (["sh", "-c", shell.format(everything), probe], room(3), [], False),
            "ShortLimit": ([probe, "--gtest_filter=WatchdogProbe.*"], room(3) - 1, [], True),
            "PastCILimit": ([probe], ci_limit, [f"{limit_variable}={ci_limit // 4}"], True),
            "ShardOfTwoCases": ([probe], room(1), ["GTEST_TOTAL_SHARDS=2", "GTEST_SHARD_INDEX=0"], True),
            "ShardOfOneCase": ([probe], room(1), ["GTEST_TOTAL_SHARDS=2", "GTEST_SHARD_INDEX=1"], False),
        }
        def quoted(word):
            return "[==[" + str(word) + "]==]"
        lines = []
        for name, (command, limit, environment, _) in entries.items():
            lines.append(f"add_test({name} {' '.join(map(quoted, command))})")
            properties = f"TIMEOUT {limit}"
            if environment:
                properties += " ENVIRONMENT " + quoted(";".join(environment))
            lines.append(f"set_tests_properties({name} PROPERTIES {properties})")
        (pathlib.Path(folder) / "CTestTestfile.cmake").write_text("\n".join(lines) + "\n")
        _, failures = failures_of(folder)
        wrong = []
        for name, (_, _, _, faulty) in entries.items():
            if faulty and name not in failures:
                wrong.append(f"{name}: the planted fault passed the check")
            elif not faulty and name in failures:
                wrong.append(f"{name}: failed without a fault: {failures[name]}")
            else:
                print(f"{name}: {failures.get(name, 'passes')}")
        for line in wrong:
            print(line)
        print(f"{len(entries)} planted entries, {len(wrong)} judged wrongly")
        return 1 if wrong else 0


if __name__ == "__main__":
    if planted:
        sys.exit(check_planted(arguments[2]))
    count, failures = failures_of(arguments[2])
    for name, reason in failures.items():
        print(f"{name}: {reason}")
    print(f"{count} ctest entries checked, {len(failures)} failed")
    sys.exit(1 if failures else 0)
