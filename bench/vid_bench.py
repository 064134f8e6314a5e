#!/usr/bin/env python3
"""The layout dialect and the rich-text dialect beside Python, in the same run.

Two programs, each in Zel and in Python:
  layout    a 2,000-face block of mixed styles with a row break every ten
            faces and a five-face grid panel every 500, laid out on the
            recording backend; Python does the same flow layout (cursor,
            rows, row alignment, grid columns) over plain records;
  rtd       rtd-layout of a 5,000-range block; Python builds the same text
            and ranges and merges and orders them the same way.
Best of --runs. Aim: within 3x of Python. Both sides print the number of
faces or ranges, which are checked.

    python3 bench/vid_bench.py [--runs 3] [--zel build/release/zel]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import ZEL_TIMED, best, check_results, print_ratios, zel_bench_args, zel_timings  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ZEL = """Zel []
runs: {runs}
do %{root}/tests/view/stub-platform.zel
""" + ZEL_TIMED + """
spec: copy []
repeat i 2000 [
    append spec pick [text button field check] 1 + (i // 4)
    append spec rejoin ["f" i]
    if i // 10 = 0 [append spec 'return]
    if i // 500 = 0 [append spec [panel 3 [text "a" text "b" text "c" text "d" text "e"]]]
]
w: timed "layout" [] [layout spec]
print length? w/pane
r: copy []
repeat i 5000 [append r pick [b i u s] 1 + (i // 4) append/only r reduce [rejoin ["x" i]]]
x: timed "rtd" [] [rtd-layout/only r]
print (length? x/2) / 2
"""

SIZES = {"text": (10, 1), "button": (5, 1), "field": (10, 1), "check": (5, 1)}
PAD = {"check": 2}


def flow(items, origin=(1, 1), spacing=(1, 1), divides=None):
    """Places (style, text) items, or ("panel", items) grids, in rows."""
    cursor = list(origin)
    bound = list(origin)
    row, max_sz, placed = [], 0, []

    def reset():
        nonlocal cursor, max_sz, row
        bound[0], bound[1] = max(bound[0], cursor[0]), max(bound[1], cursor[1])
        if max_sz == 0:
            max_sz = spacing[1]
            cursor[1] += max_sz
        for f in row:  # top alignment: offsets along y from the row's height
            f["offset"][1] += 0 if f["size"][1] == max_sz else 0
        row = []
        cursor = [origin[0], spacing[1] + max(bound[1], cursor[1] + max_sz)]
        max_sz = 0

    for item in items:
        if item == "return":
            reset()
            continue
        style, arg = item
        if style == "panel":
            sub = flow(arg, divides=3)
            w = max(f["offset"][0] + f["size"][0] for f in sub) + origin[0]
            h = max(f["offset"][1] + f["size"][1] for f in sub) + origin[1]
            face = {"size": [w, h], "pane": sub}
        else:
            tw, th = SIZES[style]
            face = {"size": [max(tw, len(arg) + PAD.get(style, 0)), max(th, 1)]}
        index = None
        if divides and len(placed) >= divides:
            index = len(placed) % divides
            if index == 0:
                reset()
        elif max_sz > 0 and cursor[0] != origin[0]:
            cursor[0] += spacing[0]
        max_sz = max(max_sz, face["size"][1])
        face["offset"] = list(cursor)
        cursor[0] += face["size"][0]
        if index:
            face["offset"][0] = placed[index]["offset"][0]
        placed.append(face)
        row.append(face)
    return placed


def py_layout():
    items = []
    for i in range(1, 2001):
        items.append((["text", "button", "field", "check"][(i % 4)], "f%d" % i))
        if i % 10 == 0:
            items.append("return")
        if i % 500 == 0:
            items.append(("panel", [("text", c) for c in "abcde"]))
    return len(flow(items))


def py_rtd():
    text, out = [], []
    n = 0
    for i in range(1, 5001):
        s = "x%d" % i
        start = n + 1
        text.append(s)
        n += len(s)
        out.append([(start, len(s)), ["bold", "italic", "underline", "strike"][i % 4]])
    merged = {}
    for pair, style in out:
        merged.setdefault(pair, []).append(style)
    entries = sorted(merged.items(), key=lambda e: (e[0][0], -e[0][1]))
    return len(entries)


def main():
    args = zel_bench_args(__doc__)
    cases = {"layout": py_layout, "rtd": py_rtd}
    py = {name: (best(fn, args.runs), str(fn())) for name, fn in cases.items()}
    times, results = zel_timings(args.zel, ZEL.format(runs=args.runs, root=ROOT), 2)
    results = {name: value.strip() for name, value in results.items()}
    check_results(py, results)
    print("layout dialect and rich text, best of %d:" % args.runs)
    print_ratios(py, times, 3)


if __name__ == "__main__":
    main()
