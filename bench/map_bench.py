#!/usr/bin/env python3
"""map! and hash! beside Python's dict and set, in the same run.

Three programs, each written in Zel and in Python and run in turns (so a
change in machine load hits both alike):
  keys        builds N text keys "k1" ... "kN" (the cost the others share);
  map         the same keys, each put in a map (dict) and then looked up;
  hash-find   N integers appended to a hash! (set), then each one found.
The table gives the median wall time of each and Zel's ratio to Python,
with the key building taken out of the map line. The aim: within 2x of
Python. Both sides print the same counts, which are checked.

    python3 bench/map_bench.py [--n 1000000] [--runs 3] [--zel build/release/zel]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ZEL = {
    "keys": """
n: {n}
keys: make block! n
repeat i n [append keys append copy "k" i]
print length? keys
""",
    "map": """
n: {n}
keys: make block! n
repeat i n [append keys append copy "k" i]
m: make map! n
foreach k keys [put m k 1]
hits: 0
foreach k keys [if select m k [hits: hits + 1]]
print [length? m hits]
""",
    "hash-find": """
n: {n}
h: make hash! n
repeat i n [append h i]
hits: 0
repeat i n [if find h i [hits: hits + 1]]
print [length? h hits]
""",
}

PY = {
    "keys": """
n = {n}
keys = ["k" + str(i) for i in range(1, n + 1)]
print(len(keys))
""",
    "map": """
n = {n}
keys = ["k" + str(i) for i in range(1, n + 1)]
m = {{}}
for k in keys:
    m[k] = 1
hits = 0
for k in keys:
    if m.get(k):
        hits += 1
print(len(m), hits)
""",
    "hash-find": """
n = {n}
s = set()
for i in range(1, n + 1):
    s.add(i)
hits = 0
for i in range(1, n + 1):
    if i in s:
        hits += 1
print(len(s), hits)
""",
}


def run(cmd):
    start = time.perf_counter()
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout.strip()
    return time.perf_counter() - start, out


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--n", type=int, default=1_000_000)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--zel", default=os.path.join(ROOT, "build", "release", "zel"))
    p.add_argument("--python", default=sys.executable)
    a = p.parse_args()
    times = {}
    ok = True
    with tempfile.TemporaryDirectory() as d:
        for name in ZEL:
            zf, pf = os.path.join(d, name + ".zel"), os.path.join(d, name + ".py")
            with open(zf, "w") as f:
                f.write("Zel []\n" + ZEL[name].format(n=a.n))
            with open(pf, "w") as f:
                f.write(PY[name].format(n=a.n))
            zt, pt = [], []
            for _ in range(a.runs):
                t, zo = run([a.zel, zf])
                zt.append(t)
                t, po = run([a.python, pf])
                pt.append(t)
                if zo != po:
                    print(f"{name}: zel printed {zo!r}, python {po!r}")
                    ok = False
            times[name] = (statistics.median(zt), statistics.median(pt))
    print(f"{'program':<22}{'zel s':>9}{'python s':>10}{'ratio':>8}")
    for name, (z, py) in times.items():
        print(f"{name:<22}{z:>9.3f}{py:>10.3f}{z / py:>8.2f}")
    kz, kp = times["keys"]
    mz, mp = times["map"]
    print(f"{'map less the keys':<22}{mz - kz:>9.3f}{mp - kp:>10.3f}{(mz - kz) / (mp - kp):>8.2f}")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
