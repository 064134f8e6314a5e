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
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import best  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

ROW = "alpha,12345,beta gamma,3.14159,x\n"
ROWS = 10 * 1024 * 1024 // len(ROW)
COUNT = 1_000_000

ZEL_SCRIPT = """Zel []
runs: {runs}
timed: func [name prepare code /local best t0 t result] [
    best: none
    loop runs [
        do prepare
        t0: now/precise
        result: do code
        t: to float! difference now/precise t0
        if any [none? best t < best] [best: t]
    ]
    print [name best]
    result
]
row: "{row}^/"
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
    source = ZEL_SCRIPT.format(runs=runs, row=ROW[:-1], size=ROWS * len(ROW), rows=ROWS, count=COUNT)
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write(source)
        path = f.name
    try:
        proc = subprocess.run([zel, path], capture_output=True, text=True, timeout=3600)
    finally:
        os.unlink(path)
    if proc.returncode != 0:
        sys.exit(f"zel failed: {proc.stdout}{proc.stderr}")
    lines = proc.stdout.split("\n")
    times, results = {}, {}
    for i in range(0, 16, 2):
        name, seconds = lines[i].split()
        times[name] = float(seconds)
        results[name] = lines[i + 1]
    return times, results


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
    for name, (t_py, _) in py.items():
        t_zel = zel[name]
        print(f"  {name:15} zel {t_zel:8.4f} s   python {t_py:8.4f} s   ({t_zel / t_py:6.2f}x, aim <= 1x)")


if __name__ == "__main__":
    main()
