#!/usr/bin/env python3
"""Checks that the fuzz target's sources compile with clang.

The fuzz build (-DTAVRIC_BUILD_FUZZ=ON) needs clang and libFuzzer, so the
normal GCC build never sees code that only clang refuses. This check runs
clang's front end (-fsyntax-only: parse and type-check, no code) over every
engine source of an existing build's compile database and over fuzz/*.cpp,
with the fuzz build's sanitizer flags. It needs the build to have run (the
generated headers live in it) and skips when clang++ is not installed.

usage: check_clang_compile.py [build-dir] [--jobs N]
"""
import argparse
import json
import os
import shlex
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The flags the fuzz build compiles with (CMakeLists.txt: TAVRIC_BUILD_FUZZ,
# and sized deallocation, which clang before 17 leaves off).
FUZZ_FLAGS = ["-fsanitize=address,fuzzer-no-link", "-fno-omit-frame-pointer", "-fsized-deallocation"]


def clang_command(arguments, clang):
    """The compile command as a clang front-end run: no output, no warnings."""
    out = [clang]
    skip = False
    for a in arguments[1:]:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD", "-Werror") or a.startswith("-W"):
            continue
        out.append(a)
    return out + ["-fsyntax-only", "-w"] + FUZZ_FLAGS


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()

    clang = shutil.which("clang++")
    if clang is None:
        print("check_clang_compile: clang++ not installed, skipped")
        return 0
    database = os.path.join(args.build, "compile_commands.json")
    try:
        with open(database) as f:
            entries = json.load(f)
    except OSError as e:
        print(f"check_clang_compile: {database}: {e.strerror} (build first)", file=sys.stderr)
        return 1

    src = os.path.join(ROOT, "src") + os.sep
    jobs = []
    app_entry = None
    for e in entries:
        path = os.path.normpath(os.path.join(e["directory"], e["file"]))
        if not path.startswith(src):
            continue
        arguments = e.get("arguments") or shlex.split(e["command"])
        # A copy built for another sanitizer (the thread-sanitizer test
        # build of the job pool) is not part of the fuzz target.
        if any(a.startswith("-fsanitize=") for a in arguments):
            continue
        jobs.append((path, e["directory"], clang_command(arguments, clang)))
        if app_entry is None and path.startswith(os.path.join(src, "app") + os.sep):
            app_entry = (e["directory"], arguments)
    if app_entry is None:
        print("check_clang_compile: no engine sources in " + database, file=sys.stderr)
        return 1
    # The fuzz sources are not in a GCC build's database: they take the
    # application's flags plus what fuzz/CMakeLists.txt adds.
    directory, arguments = app_entry
    base = [a for a in clang_command(arguments, clang) if not a.endswith(".cpp")]
    fuzz = os.path.join(ROOT, "fuzz")
    for name in sorted(os.listdir(fuzz)):
        if name.endswith(".cpp"):
            path = os.path.join(fuzz, name)
            extra = ["-I" + os.path.join(ROOT, "tests"), f'-DTAVRIC_SOURCE_DIR="{ROOT}"']
            jobs.append((path, directory, base + extra + [path]))

    def run(job):
        path, cwd, command = job
        r = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return path, r.returncode, r.stdout

    start = time.monotonic()
    failed = []
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for path, status, output in pool.map(run, jobs):
            if status != 0:
                failed.append(path)
                sys.stderr.write(output)
    seconds = time.monotonic() - start
    if failed:
        print(f"check_clang_compile: {len(failed)} of {len(jobs)} files do not compile with clang:", file=sys.stderr)
        for path in failed:
            print("  " + os.path.relpath(path, ROOT), file=sys.stderr)
        return 1
    print(f"check_clang_compile: {len(jobs)} files compile with clang ({seconds:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
