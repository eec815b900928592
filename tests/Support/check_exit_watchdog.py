#!/usr/bin/env python3
"""Checks that the test main's watchdog names a hang in the program's exit: the probe's case passes
and leaves a post routine that joins a thread that never ends. The watchdog must end the process
within its exit limit, name the exit and print where the stuck thread stands.

Usage: check_exit_watchdog.py <CaseWatchdogProbe>"""
import os
import subprocess
import sys

probe = sys.argv[1]
# A short case limit: the exit's limit is the case limit where that is shorter.
environment = dict(os.environ, ORLENTIS_TEST_CASE_SECONDS="5", QT_QPA_PLATFORM="offscreen")
try:
    run = subprocess.run([probe, "--gtest_filter=WatchdogProbe.JoinsAHungThreadAtExit"], env=environment,
                         capture_output=True, text=True, timeout=150)
except subprocess.TimeoutExpired as expired:
    output = (expired.stdout or b"").decode(errors="replace") + (expired.stderr or b"").decode(errors="replace")
    print(output[-4000:])
    print("The probe still hung at its exit after 150 s: nothing named the hang.")
    sys.exit(1)
output = run.stdout + run.stderr
problems = []
if run.returncode != 124:
    problems.append(f"it ended with {run.returncode}, not the watchdog's 124")
if "[ TIMEOUT  ] (the program's exit" not in output:
    problems.append("no timeout names the program's exit")
if "Probe.NeverEnds" not in output:
    problems.append("the stuck thread's stack is not printed")
if "join" not in output:
    problems.append("the joining thread's stack is not printed")
if problems:
    print(output[-6000:])
    print("The hang at exit was not named as it should be: " + "; ".join(problems) + ".")
    sys.exit(1)
print("The hang at exit was named, with the stuck thread's stack.")
