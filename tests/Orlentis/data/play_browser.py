#!/usr/bin/env python3
# Plays the user's browser for a browser sign-in, installed as `xdg-open` for the test: follows the
# authorization address to the stand-in of Apple's page, then opens the callback address the way
# a desktop opens a URL handler (the desktop entry's Exec line with %u replaced).
import os
import shlex
import subprocess
import sys
import urllib.parse
import urllib.request

address = sys.argv[1]
query = urllib.parse.urlsplit(address).query
page = os.environ["ORLENTIS_TEST_APPLE_PAGE"] + "?" + query
callback = urllib.request.urlopen(page, timeout=10).read().decode().strip()

exec_line = ""
with open(os.environ["ORLENTIS_TEST_DESKTOP_FILE"], encoding="utf-8") as entry:
    for line in entry:
        if line.startswith("Exec="):
            exec_line = line[len("Exec="):].strip()
arguments = [callback if word == "%u" else word for word in shlex.split(exec_line)]
result = subprocess.run(arguments, timeout=30, check=False)
with open(os.environ["ORLENTIS_TEST_BROWSER_LOG"], "a", encoding="utf-8") as log:
    log.write(f"handler exited {result.returncode}\n")
