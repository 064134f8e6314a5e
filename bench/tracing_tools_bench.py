#!/usr/bin/env python3
"""The tracing tools against their Python peers, which also run a
language-level handler for every event, in the same run:

1. `profile [fib 20]` (its report included) beside Python's profile module
   (pure Python) on fib(20), its statistics printed;
2. `trace [fib 15]` beside Python's trace module (trace=1) on fib(15), both
   writing their lines to nowhere: Zel's trace builds each line and drops
   it, Python's goes to /dev/null.

Each Zel case is timed inside one script with the clock (now/precise), the
best of --runs. Aim: within 2x of Python on each.
"""
import argparse
import contextlib
import io
import os
import profile
import pstats
import subprocess
import sys
import tempfile
import trace

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import best, print_ratios  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

ZEL_SCRIPT = """Zel []
fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]]
system/tools/tracers/emit: func [line] [form line]
timed: func [name code /local best t0 t] [
    best: none
    loop {runs} [
        t0: now/precise
        do code
        t: to float! difference now/precise t0
        if any [none? best t < best] [best: t]
    ]
    print ["BENCH" name best]
]
timed "profile" [profile [fib 20]]
timed "trace" [trace [fib 15]]
"""


def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)


def py_profile():
    p = profile.Profile()
    p.runcall(fib, 20)
    pstats.Stats(p, stream=io.StringIO()).sort_stats("calls").print_stats()


def py_trace():
    with open(os.devnull, "w") as null, contextlib.redirect_stdout(null):
        trace.Trace(count=0, trace=1).runfunc(fib, 15)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--zel", default=os.path.join(ROOT, "build", "release", "zel"))
    p.add_argument("--runs", type=int, default=3)
    args = p.parse_args()

    py = {"profile": (best(py_profile, args.runs), None), "trace": (best(py_trace, args.runs), None)}
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write(ZEL_SCRIPT.format(runs=args.runs))
        path = f.name
    try:
        proc = subprocess.run([args.zel, path], capture_output=True, text=True, timeout=3600)
    finally:
        os.unlink(path)
    zel = {}
    for line in proc.stdout.splitlines():
        if line.startswith("BENCH "):
            _, name, seconds = line.split()
            zel[name] = float(seconds)
    if set(zel) != set(py):
        sys.exit(f"zel failed: {proc.stdout[-2000:]}{proc.stderr}")

    print(f"tracing tools: profile of fib(20), trace of fib(15); best of {args.runs}")
    print_ratios(py, zel, 2)


if __name__ == "__main__":
    main()
