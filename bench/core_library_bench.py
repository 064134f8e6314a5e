#!/usr/bin/env python3
"""The series helpers of the boot library against Python on the same work,
in the same run:

1. replace/all on 10 MB of text, a value of the pattern's length and a
   longer one, beside str.replace;
2. split on "," beside str.split;
3. rejoin of 1M short strings beside "".join;
4. pad/left of 1M numbers beside a list comprehension of str.rjust;
5. collect of 1M kept values beside a list comprehension;
6. sum and average of 1M numbers beside sum() (and sum() / len()).

Each Zel case is timed inside one script with the clock (now/precise), the
best of --runs; the inputs are built before the clock starts. Aim: at most
Python's time on each.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import ZEL_TIMED, best, print_ratios, zel_timings  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

ROW = "alpha,12345,beta gamma,3.14159,x\n"
ROWS = 10 * 1024 * 1024 // len(ROW)
COUNT = 1_000_000

ZEL_SCRIPT = """Zel []
runs: {runs}
{timed}row: "{row}^/"
text: make string! {size}
loop {rows} [append text row]
nums: make block! {count}
repeat i {count} [append nums i // 1000]
words: make block! {count}
repeat i {count} [append words pick ["ab" "cde" "f" "ghij"] i // 4 + 1]

t: none
r: timed "replace-same" [t: copy text] [replace/all t "beta" "BETA"]
print length? r
r: timed "replace-longer" [t: copy text] [replace/all t "," ";;"]
print length? r
r: timed "split" [] [split text ","]
print length? r
r: timed "rejoin" [] [rejoin words]
print length? r
r: timed "pad" [] [
    out: make block! {count}
    foreach n nums [append out pad/left n 10]
    out
]
print pick r 2
r: timed "collect" [] [collect [repeat i {count} [keep i]]]
print length? r
r: timed "sum" [] [sum nums]
print r
r: timed "average" [] [average nums]
print r
"""


def run_zel(zel, runs):
    source = ZEL_SCRIPT.format(runs=runs, timed=ZEL_TIMED, row=ROW[:-1], size=ROWS * len(ROW), rows=ROWS,
                               count=COUNT)
    return zel_timings(zel, source, 8)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--zel", default=os.path.join(ROOT, "build", "release", "zel"))
    p.add_argument("--runs", type=int, default=3)
    args = p.parse_args()

    text = ROW * ROWS
    nums = [i % 1000 for i in range(1, COUNT + 1)]
    words = [["ab", "cde", "f", "ghij"][i % 4] for i in range(1, COUNT + 1)]
    cases = {
        "replace-same": lambda: text.replace("beta", "BETA"),
        "replace-longer": lambda: text.replace(",", ";;"),
        "split": lambda: text.split(","),
        "rejoin": lambda: "".join(words),
        "pad": lambda: [str(n).rjust(10) for n in nums],
        "collect": lambda: [i for i in range(1, COUNT + 1)],
        "sum": lambda: sum(nums),
        "average": lambda: sum(nums) / len(nums),
    }
    py = {name: (best(fn, args.runs), fn()) for name, fn in cases.items()}

    zel, results = run_zel(args.zel, args.runs)
    want = {
        "replace-same": str(len(py["replace-same"][1])),
        "replace-longer": str(len(py["replace-longer"][1])),
        "split": str(len(py["split"][1])),
        "rejoin": str(len(py["rejoin"][1])),
        "pad": py["pad"][1][1],
        "collect": str(len(py["collect"][1])),
        "sum": str(py["sum"][1]),
        "average": str(py["average"][1]),
    }
    for name, value in want.items():
        got = results[name]
        if got != value and not (name == "average" and abs(float(got) - float(value)) < 1e-9):
            sys.exit(f"{name}: zel gave {got!r}, python {value!r}")

    print(f"series helpers: {len(text) / 1e6:.1f} MB of text, {COUNT} values; best of {args.runs}")
    print_ratios(py, zel, 1)


if __name__ == "__main__":
    main()
