#!/usr/bin/env python3
"""money! and date! beside Python's decimal and datetime, in the same run.

Four programs, each 1M operations in a loop: money additions, money
multiplications, date plus days, and date differences. Each runs --runs
times per language, taking turns; the table shows the median wall time, the
time less an empty loop of the same length (the operation's own cost), and
Zel's ratio to Python on both. Goal: no slower than Python (ratio <= 1).
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
N = 1_000_000

PROGRAMS = {
    "empty loop": (
        f"n: 0 loop {N} [n: 1] print n",
        f"n = 0\nfor _ in range({N}):\n    n = 1\nprint(n)"),
    "money add": (
        f"m: $0 loop {N} [m: m + $0.01] print m",
        "from decimal import Decimal\nm = Decimal(0)\nc = Decimal('0.01')\n"
        f"for _ in range({N}):\n    m = m + c\nprint(m)"),
    "money multiply": (
        f"m: $1.00001 loop {N} [x: m * 3] print x",
        "from decimal import Decimal\nm = Decimal('1.00001')\n"
        f"for _ in range({N}):\n    x = m * 3\nprint(x)"),
    "date + days": (
        f"d: 1-Jan-2000 loop {N} [e: d + 1] print e",
        "import datetime\nd = datetime.date(2000, 1, 1)\none = datetime.timedelta(days=1)\n"
        f"for _ in range({N}):\n    e = d + one\nprint(e)"),
    "date difference": (
        f"a: 1-Jan-2000 b: 14-Mar-2024 loop {N} [n: b - a] print n",
        "import datetime\na = datetime.date(2000, 1, 1)\nb = datetime.date(2024, 3, 14)\n"
        f"for _ in range({N}):\n    n = (b - a).days\nprint(n)"),
}


def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--zel", default=os.path.join(ROOT, "build", "release", "zel"))
    p.add_argument("--python", default="/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else "python3")
    args = p.parse_args()
    medians = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, (zel, py) in PROGRAMS.items():
            zf, pf = os.path.join(tmp, "p.zel"), os.path.join(tmp, "p.py")
            with open(zf, "w") as f:
                f.write("Zel []\n" + zel + "\n")
            with open(pf, "w") as f:
                f.write(py + "\n")
            times = {"zel": [], "py": []}
            for _ in range(args.runs):
                times["zel"].append(timed([args.zel, zf]))
                times["py"].append(timed([args.python, pf]))
            medians[name] = (statistics.median(times["zel"]), statistics.median(times["py"]))
    base_z, base_p = medians["empty loop"]
    print(f"{'program':18} {'zel s':>7} {'python s':>9} {'ratio':>6} {'zel net':>8} {'py net':>7} {'net ratio':>9}")
    worst = 0.0
    for name, (z, py) in medians.items():
        nz, np_ = z - base_z, py - base_p
        net = nz / np_ if name != "empty loop" and np_ > 0 else float("nan")
        if name != "empty loop":
            worst = max(worst, z / py)
        print(f"{name:18} {z:7.3f} {py:9.3f} {z / py:6.2f} {nz:8.3f} {np_:7.3f} {net:9.2f}")
    print(f"worst ratio {worst:.2f} (goal <= 1.00)")


main()
