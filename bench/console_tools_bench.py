#!/usr/bin/env python3
"""The console's completion and help against Python's own tools, in the
same run:

1. zel-complete-input with the console flag on "s" (hundreds of
   candidates) and on the path "system/opt", beside
   rlcompleter.Completer().complete run through all its states for "s"
   and "os.pa";
2. help-string for every global function, beside pydoc.render_doc for
   every builtin.

Each Zel case is timed inside one script with the clock (now/precise),
the best of --runs. Aim: within 3x of Python, and every Tab answered
within 20 ms.
"""
import argparse
import builtins
import os
import pydoc
import rlcompleter
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import ZEL_TIMED, best, zel_timings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

ZEL_SCRIPT = """Zel []
runs: {runs}
""" + ZEL_TIMED + """
fns: copy []
foreach w words-of system/words [if any-function? get/any in system/words w [append fns w]]
r: timed "complete-word" [] [zel-complete-input tail "s" true]
print length? r
r: timed "complete-path" [] [zel-complete-input tail "system/opt" true]
print length? r
r: timed "help-all" [] [n: 0 foreach w fns [n: n + length? help-string :w] n]
print length? fns
"""


def run_zel(zel, runs):
    times, results = zel_timings(zel, ZEL_SCRIPT.format(runs=runs), 3)
    return times, {name: int(r) for name, r in results.items()}


def all_states(completer, text):
    out, state = [], 0
    while (c := completer.complete(text, state)) is not None:
        out.append(c)
        state += 1
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--zel", default=os.path.join(ROOT, "build", "release", "zel"))
    p.add_argument("--runs", type=int, default=5)
    args = p.parse_args()

    namespace = {"os": os}
    builtin_fns = [getattr(builtins, n) for n in dir(builtins) if callable(getattr(builtins, n))]
    cases = {
        # A fresh completer each time, as each Tab starts over.
        "complete-word": lambda: all_states(rlcompleter.Completer(namespace), "s"),
        "complete-path": lambda: all_states(rlcompleter.Completer(namespace), "os.pa"),
        "help-all": lambda: sum(len(pydoc.render_doc(f, renderer=pydoc.plaintext)) for f in builtin_fns),
    }
    py = {name: best(fn, args.runs) for name, fn in cases.items()}
    counts_py = {"complete-word": len(cases["complete-word"]()), "complete-path": len(cases["complete-path"]()),
                 "help-all": len(builtin_fns)}
    zel, counts = run_zel(args.zel, args.runs)

    print(f"{'case':<15}{'zel ms':>10}{'python ms':>11}{'ratio':>8}   sizes (zel / python)")
    for name in cases:
        z, q = zel[name] * 1000, py[name] * 1000
        print(f"{name:<15}{z:>10.2f}{q:>11.2f}{z / q:>8.2f}   {counts[name]} / {counts_py[name]}")
    slow = [n for n in ("complete-word", "complete-path") if zel[n] > 0.020]
    print("every Tab within 20 ms" if not slow else f"over 20 ms: {', '.join(slow)}")


if __name__ == "__main__":
    main()
