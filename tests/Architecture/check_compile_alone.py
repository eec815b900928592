#!/usr/bin/env python3
"""Fails when scripts/compile-alone --changed-since leaves out a file that includes a changed header
whose change took away what the file relied on while the precompiled header supplied it (an include,
a declaration ahead, a using, a condition around them), or compiles such a file again for a header
that only gained lines. Runs the script from a copy in a small tree of its own: a header, a file that
includes it, and a build folder whose "precompiled header" is a plain header given with -include.
Usage: check_compile_alone.py SOURCE-DIR"""
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile

HEADER = """\
#pragma once
#include <vector>
#include <string>
using std::string;
class Widget;
int count(const string& text);
"""

USER = """\
#include "Lib/Counter.h"
int total(const std::vector<int>& values, Widget* widget) { return int(values.size()) + count(string()) + (widget ? 1 : 0); }
"""

PRECOMPILED = """\
#include <vector>
#include <string>
class Widget {};
"""

# (what the header's change is, the header after it, whether the file that includes it compiles alone)
CASES = [
    ("a function added", HEADER + "int twice(int value);\n", False),
    ("a parameter added with its default", HEADER.replace("const string& text", "const string& text, int from = 0"), False),
    ("a comment changed", HEADER.replace("#pragma once\n", "#pragma once\n// Counts.\n"), False),
    ("an include it does not need taken out", HEADER.replace("#include <vector>\n", ""), True),
    ("a declaration ahead taken out", HEADER.replace("class Widget;\n", ""), True),
    ("a using taken out", HEADER.replace("using std::string;\n", "").replace("const string&", "const std::string&"), True),
    ("an include put under a condition", HEADER.replace("#include <vector>\n", "#if 0\n#include <vector>\n#endif\n"), True),
]


def git(tree, *arguments):
    subprocess.run(["git", *arguments], cwd=tree, check=True, capture_output=True)


def run_case(source, folder, header):
    tree = folder / "tree"
    (tree / "scripts").mkdir(parents=True)
    shutil.copy(source / "scripts" / "compile-alone", tree / "scripts" / "compile-alone")
    (tree / "src" / "Lib").mkdir(parents=True)
    (tree / "src" / "Lib" / "Counter.h").write_text(HEADER)
    (tree / "src" / "Lib" / "Total.cpp").write_text(USER)
    build = tree / "build"
    (build / "pch").mkdir(parents=True)
    (build / "pch" / "cmake_pch.hxx").write_text(PRECOMPILED)
    unit = tree / "src" / "Lib" / "Total.cpp"
    command = f"g++ -std=c++20 -I{tree / 'src'} -include {build / 'pch' / 'cmake_pch.hxx'} -o Total.o -c {unit}"
    (build / "compile_commands.json").write_text(json.dumps([{"directory": str(build), "command": command, "file": str(unit)}]))
    (tree / ".gitignore").write_text("build/\n")
    git(tree, "init", "-q")
    git(tree, "add", "-A")
    git(tree, "-c", "user.name=check", "-c", "user.email=check@localhost", "commit", "-qm", "base")
    (tree / "src" / "Lib" / "Counter.h").write_text(header)
    return subprocess.run([sys.executable, str(tree / "scripts" / "compile-alone"), "--build", "build", "--jobs", "2",
                           "--changed-since", "HEAD", "--only-touched"], cwd=tree, capture_output=True, text=True)


def main():
    source = pathlib.Path(sys.argv[1]).resolve()
    failures = []
    for what, header, compiled in CASES:
        with tempfile.TemporaryDirectory(prefix="compile-alone-check-") as folder:
            run = run_case(source, pathlib.Path(folder), header)
        output = run.stdout + run.stderr
        checked = "src/Lib/Total.cpp does not compile without the precompiled headers" in output
        if compiled and (run.returncode == 0 or not checked):
            failures.append(f"{what}: the file that relied on it was not compiled without the precompiled header:\n{output}")
        if not compiled and (run.returncode != 0 or "1 of 1 files compiled alone" not in output):
            failures.append(f"{what}: not the header alone, or a failure:\n{output}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
