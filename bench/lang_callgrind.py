#!/usr/bin/env python3
"""Instructions per step of the bench/lang programs on reduced inputs, under callgrind.

Each program of bench/lang is run with its sizes cut down (the table below)
so that callgrind finishes in seconds; the instructions of an empty script
(start-up and shut-down) are taken off, and the rest divided by the
program's count of steps (a loop's runs, fib's calls, a character's
visit...). Two builds can be compared in one run: pass several --zel.

    python3 bench/lang_callgrind.py [--zel build/release/zel ...] [program ...]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LANG_DIR = os.path.join(HERE, "lang")
ROOT = os.path.dirname(HERE)

# program: ((text, its reduced form), ...) replaced in order, steps of the reduced program
REDUCED = {
    "alloc": ((("repeat i 1000000", "repeat i 100000"), ("repeat i 100000 [append", "repeat i 10000 [append"),
               ("// 100000 + 1", "// 10000 + 1"), ("live 100000", "live 10000")), 110_000),
    "block": ((("repeat i 1000 [", "repeat i 100 ["),), 100_000),
    "chars": ((("loop 16", "loop 10"),), 65_536),
    "fib": ((("fib 30", "fib 20"),), 21_891),
    "float": ((("3000000", "300000"),), 300_000),
    "loop": ((("10000000", "300000"),), 300_000),
    "refine": ((("500000", "20000"),), 80_000),
    "sort": ((("500000", "50000"), ("250000", "25000")), 50_000),
    "string": ((("1000000", "50000"), ("1999999", "99999")), 50_000),
    "tree": ((("make-tree 16", "make-tree 10"), ("<= 16", "<= 10"), ("18 - depth", "12 - depth")), 36_318),
    "while": ((("10000000", "300000"),), 300_000),
}


def reduced_source(name):
    """The program's text with its sizes cut down; every replaced text must be found."""
    with open(os.path.join(LANG_DIR, f"{name}.zel"), encoding="utf-8") as f:
        text = f.read()
    for old, new in REDUCED[name][0]:
        if old not in text:
            sys.exit(f"bench/lang/{name}.zel: {old!r} not found (update the table in {os.path.basename(__file__)})")
        text = text.replace(old, new)
    return text


def instructions(zel, path, tmp):
    """Callgrind's count of instructions for one run of `zel path`, and its output."""
    out_file = os.path.join(tmp, "callgrind.out")
    proc = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}", zel, path],
                          capture_output=True, text=True, check=False)
    if proc.returncode != 0:
        sys.exit(f"{zel} {path}: exit status {proc.returncode}\n{proc.stderr[-2000:]}")
    found = re.search(r"Collected\s*:\s*(\d+)", proc.stderr)
    if not found:
        sys.exit(f"no instruction count from callgrind:\n{proc.stderr[-2000:]}")
    return int(found.group(1)), proc.stdout.strip()


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--zel", action="append", help="an interpreter (repeat to compare; default build/release/zel)")
    p.add_argument("programs", nargs="*", help="program names (default: all in the table)")
    args = p.parse_args(argv)
    zels = args.zel or [os.path.join(ROOT, "build", "release", "zel")]
    names = args.programs or sorted(REDUCED)
    for name in names:
        if name not in REDUCED:
            sys.exit(f"no reduced input for {name!r}: add it to the table")
    with tempfile.TemporaryDirectory() as tmp:
        empty = os.path.join(tmp, "empty.zel")
        with open(empty, "w", encoding="utf-8") as f:
            f.write("Zel []\n")
        base = {zel: instructions(zel, empty, tmp)[0] for zel in zels}
        for zel in zels:
            print(f"{zel}: start-up {base[zel] / 1e6:.2f}M instructions")
        print(f"{'program':<10}" + "".join(f"{'total M':>10}{'per step':>10}" for _ in zels) + "  output")
        for name in names:
            path = os.path.join(tmp, f"{name}.zel")
            with open(path, "w", encoding="utf-8") as f:
                f.write(reduced_source(name))
            row, outputs = f"{name:<10}", []
            for zel in zels:
                total, out = instructions(zel, path, tmp)
                row += f"{total / 1e6:10.2f}{(total - base[zel]) / REDUCED[name][1]:10.1f}"
                outputs.append(out)
            same = "same" if len(set(outputs)) == 1 else "DIFFER: " + " | ".join(outputs)
            print(row + "  " + (same if len(zels) > 1 else outputs[0][:40]), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
