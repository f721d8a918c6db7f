#!/usr/bin/env python3
"""Runs the code blocks of Markdown files, so that a documented example cannot fail unnoticed.

Every fenced block needs an info string that says what it is:
  sh, bash, shell     a shell script, run with bash -eu -o pipefail
  python              a Python program, run with python3
  text, console, ...  output, a synopsis or a diagram: not run
A block that is code but must not run here (it installs packages, needs a cluster, opens a window)
says so visibly with the word no-run after the language: ```sh no-run.
A shell block that calls mpirun or mpiexec runs only when one of them is on PATH.
A block ```text output right after a block that ran is what that block must print on standard
output (compared line by line, trailing blanks ignored), so quoted results stay true.

The blocks of one file run in their order in one temporary folder, so a later block can use the
files of an earlier one. `kalvira` and the `kalvira` module are found through PATH and PYTHONPATH,
which the caller sets to the build's.

Usage: run_blocks.py [--list] [--keep] [--timeout S] FILE.md...
Exit code 0 when every block that runs passes, 1 otherwise.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SHELL = {"sh", "bash", "shell"}
PYTHON = {"python", "python3", "py"}
FENCE = re.compile(r"^(\s*)(`{3,}|~{3,})(.*)$")


class Block:
    def __init__(self, path, line, info, text):
        self.path, self.line, self.text = path, line, text
        words = info.split()
        self.language = words[0].lower() if words else ""
        self.no_run = "no-run" in words[1:]
        self.output = self.language == "text" and "output" in words[1:]

    @property
    def kind(self):
        if self.language in SHELL:
            return "sh"
        if self.language in PYTHON:
            return "python"
        return "other"

    def where(self):
        return f"{self.path}:{self.line}"


def blocks(path):
    """The fenced blocks of a Markdown file, with the line of their opening fence."""
    out = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        indent, fence, info = m.group(1), m.group(2), m.group(3).strip()
        start, body = i + 1, []
        i += 1
        while i < len(lines) and not (lines[i].strip().startswith(fence) and lines[i].strip() == fence[0] * len(lines[i].strip())):
            body.append(lines[i][len(indent):] if lines[i].startswith(indent) else lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit(f"{path}:{start}: the code block is not closed")
        out.append(Block(path, start, info, "\n".join(body) + "\n"))
        i += 1
    return out


LIST_ITEM = re.compile(r"^\s*([-*+]|\d+[.)])\s")


def indented_blocks(path):
    """Lines of indented code blocks (four blanks after a blank line, not inside a list): they have
    no info string, so they must be written as fenced blocks."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found, in_fence, in_list = [], False, False
    for n, line in enumerate(lines):
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        if in_fence:
            continue
        if LIST_ITEM.match(line):
            in_list = True
        elif line.strip() and not line.startswith((" ", "\t")):
            in_list = False
        if (line.startswith("    ") or line.startswith("\t")) and line.strip() and n > 0 \
                and not lines[n - 1].strip() and not in_list:
            found.append(n + 1)
    return found


def mpi_available():
    return shutil.which("mpirun") is not None or shutil.which("mpiexec") is not None


def uses_mpi(block):
    return re.search(r"\b(mpirun|mpiexec)\b", block.text) is not None


def run_block(block, folder, timeout):
    if block.kind == "sh":
        command = ["bash", "-eu", "-o", "pipefail", "-c", block.text]
    else:
        command = [sys.executable, "-c", block.text]
    # The invariant sets that kalvira.invariant_set caches go to the block's folder, not the user's.
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", MPLBACKEND="Agg",
               XDG_CACHE_HOME=os.path.join(folder, ".cache"))
    if uses_mpi(block):
        # Open MPI refuses root (CI's user) and more processes than cores unless told otherwise.
        env.update(OMPI_ALLOW_RUN_AS_ROOT="1", OMPI_ALLOW_RUN_AS_ROOT_CONFIRM="1",
                   OMPI_MCA_rmaps_base_oversubscribe="1")
    start = time.monotonic()
    try:
        r = subprocess.run(command, cwd=folder, env=env, capture_output=True, text=True, timeout=timeout)
        code, out, err = r.returncode, r.stdout, r.stderr
    except subprocess.TimeoutExpired as e:
        code, out, err = "timeout", e.stdout or "", e.stderr or ""
        out = out.decode() if isinstance(out, bytes) else out
        err = err.decode() if isinstance(err, bytes) else err
    return code, out, err, time.monotonic() - start


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("files", nargs="+")
    ap.add_argument("--list", action="store_true", help="only list the blocks and what is done with them")
    ap.add_argument("--keep", action="store_true", help="keep the temporary folders")
    ap.add_argument("--timeout", type=float, default=300, help="seconds per block (default 300)")
    args = ap.parse_args(argv)

    failures, ran, skipped = [], 0, 0
    for path in args.files:
        found = blocks(path)
        untyped = [b for b in found if not b.language]
        for b in untyped:
            failures.append(f"{b.where()}: a code block without an info string (sh, python, text, ... )")
        for line in indented_blocks(path):
            failures.append(f"{path}:{line}: an indented code block: write it as a fenced block with an info string")
        folder = tempfile.mkdtemp(prefix="kalvira-doc-")
        last_output = None  # the standard output of the block just run, for a following output block
        try:
            for b in found:
                if not b.language:
                    continue
                if b.output:
                    if last_output is not None and not args.list:
                        got = [line.rstrip() for line in last_output.rstrip("\n").split("\n")]
                        want = [line.rstrip() for line in b.text.rstrip("\n").split("\n")]
                        if got != want:
                            failures.append(f"{b.where()}: the output differs from the block's")
                            print(f"{b.where()}: output block DIFFERS\n--- documented\n{b.text}"
                                  f"--- printed\n{last_output}---")
                    last_output = None
                    continue
                last_output = None
                if b.kind == "other":
                    continue
                if b.no_run:
                    print(f"{b.where()}: {b.kind} block marked no-run, not run")
                    skipped += 1
                    continue
                if b.kind == "sh" and uses_mpi(b) and not mpi_available():
                    print(f"{b.where()}: needs mpirun, which is not installed: not run")
                    skipped += 1
                    continue
                if args.list:
                    print(f"{b.where()}: {b.kind} block would run")
                    continue
                code, out, err, seconds = run_block(b, folder, args.timeout)
                ran += 1
                last_output = out
                if code == 0:
                    print(f"{b.where()}: {b.kind} block passed ({seconds:.1f} s)")
                else:
                    failures.append(f"{b.where()}: {b.kind} block failed (exit code {code})")
                    print(f"{b.where()}: {b.kind} block FAILED (exit code {code})\n--- block\n{b.text}"
                          f"--- standard output\n{out}--- standard error\n{err}---")
        finally:
            if args.keep:
                print(f"{path}: blocks ran in {folder}")
            else:
                shutil.rmtree(folder, ignore_errors=True)
    print(f"{ran} blocks ran, {skipped} not run, {len(failures)} failed")
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
