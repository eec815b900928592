#!/usr/bin/env python3
"""Fails when an executable lists, among the libraries loaded at its start, one it should load only
when first used. Usage: check_start_libraries.py EXECUTABLE LIBRARY-PREFIX..."""
import subprocess
import sys


def main():
    executable, *deferred = sys.argv[1:]
    dynamic = subprocess.run(["readelf", "-d", executable], capture_output=True, text=True, check=True).stdout
    needed = [line.split("[", 1)[1].rstrip("]") for line in dynamic.splitlines() if "(NEEDED)" in line]
    if not needed:
        sys.exit(f"{executable}: no NEEDED entries read")
    found = [name for name in needed if any(name.startswith(prefix) for prefix in deferred)]
    if found:
        sys.exit(f"{executable} loads at start what it should load when first used: {', '.join(found)}")
    print(f"{executable}: {len(needed)} libraries at start, none of {', '.join(deferred)}")


if __name__ == "__main__":
    main()
