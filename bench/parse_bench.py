#!/usr/bin/env python3
"""PARSE against Python on the same work, in the same run.

1. Split about 10 MB of CSV-like text into its fields with a rule that keeps
   them (parse ... [collect [...keep...]]), beside Python's csv module (C)
   and re.split.
2. Walk a block of 1M values with a datatype rule (parse blk [any integer!]),
   beside a Python loop of isinstance over a list.

Zel has no clock a script can read yet, so each Zel case runs as two
scripts, one that only builds the input and one that builds and parses it;
the parse's time is the difference of their median wall times.
Aims: the split within 3x of the csv module and ahead of re.split.
"""
import argparse
import csv
import io
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

ROW = "alpha,12345,beta gamma,3.14159,x\n"
ROWS = 10 * 1024 * 1024 // len(ROW)
VALUES = 1_000_000

BUILD_TEXT = f'row: "{ROW[:-1]}^/"\ntext: make string! {ROWS * len(ROW)}\nloop {ROWS} [append text row]\n'
SPLIT = 'fields: parse text [collect [any [keep to [#"," | #"^/"] skip]]]\nprint length? fields\n'
BUILD_BLOCK = f'blk: make block! {VALUES}\nrepeat i {VALUES} [append blk i]\n'
WALK = 'print parse blk [any integer!]\n'


def run_zel(zel, source, runs):
    """Median wall seconds of a Zel script, and its output."""
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("Zel []\n" + source)
        path = f.name
    try:
        times, out = [], ""
        for _ in range(runs):
            start = time.perf_counter()
            proc = subprocess.run([zel, path], capture_output=True, text=True, timeout=600)
            times.append(time.perf_counter() - start)
            if proc.returncode != 0:
                sys.exit(f"zel failed: {proc.stdout}{proc.stderr}")
            out = proc.stdout.strip()
        return statistics.median(times), out
    finally:
        os.unlink(path)


def best(fn, runs):
    """Median seconds of a Python callable, and its result."""
    times, result = [], None
    for _ in range(runs):
        start = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times), result


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--zel", default=os.path.join(ROOT, "build", "release", "zel"))
    p.add_argument("--runs", type=int, default=5)
    args = p.parse_args()

    text = ROW * ROWS
    t_build, _ = run_zel(args.zel, BUILD_TEXT, args.runs)
    t_all, zel_count = run_zel(args.zel, BUILD_TEXT + SPLIT, args.runs)
    t_zel = max(t_all - t_build, 1e-9)
    t_csv, rows = best(lambda: list(csv.reader(io.StringIO(text))), args.runs)
    t_re, fields = best(lambda: re.split(r"[,\n]", text), args.runs)
    want = sum(len(r) for r in rows)
    if int(zel_count) != want or len(fields) - 1 != want:
        sys.exit(f"field counts differ: zel {zel_count}, csv {want}, re.split {len(fields) - 1}")

    values = list(range(1, VALUES + 1))
    b_build, _ = run_zel(args.zel, BUILD_BLOCK, args.runs)
    b_all, zel_ok = run_zel(args.zel, BUILD_BLOCK + WALK, args.runs)
    b_zel = max(b_all - b_build, 1e-9)
    b_py, py_ok = best(lambda: all(isinstance(v, int) for v in values), args.runs)
    if zel_ok != "true" or not py_ok:
        sys.exit("the block walk did not match")

    print(f"parse: {len(text) / 1e6:.1f} MB of CSV-like text into {want} kept fields; {VALUES} values walked")
    print(f"  split  zel {t_zel:7.3f} s   csv module {t_csv:7.3f} s ({t_zel / t_csv:5.2f}x, aim <= 3x)"
          f"   re.split {t_re:7.3f} s ({t_zel / t_re:5.2f}x, aim < 1x)")
    print(f"  walk   zel {b_zel:7.3f} s   isinstance loop {b_py:7.3f} s ({b_zel / b_py:5.2f}x)")


if __name__ == "__main__":
    main()
