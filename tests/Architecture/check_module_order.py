#!/usr/bin/env python3
"""Checks that the module link graph runs one way: every module links only modules listed before it in
docs/architecture.md's module table, which also rules out cycles, and every module folder is in the table."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
order = re.findall(r"^\| `([A-Za-z]+)` \|", (root / "docs/architecture.md").read_text(), re.M)
position = {name: i for i, name in enumerate(order)}
modules = {}
for cmake in sorted((root / "src").glob("*/CMakeLists.txt")):
    text = re.sub(r"#.*", "", cmake.read_text())
    call = re.search(r"orlentis_module\(\s*(\w+)(.*?)\)", text, re.S)
    if call:
        modules[call.group(1)] = call.group(2).split()

failures = []
for name in modules:
    if name not in position:
        failures.append(f"{name}: not in the module table of docs/architecture.md")
for name, words in modules.items():
    for dep in words:
        if dep in modules and name in position and dep in position and position[dep] >= position[name]:
            failures.append(f"{name} links {dep}, which the map lists after it")
for failure in failures:
    print(failure)
print(f"{len(modules)} modules checked, {len(failures)} failed")
sys.exit(1 if failures else 0)
