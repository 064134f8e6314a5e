#!/usr/bin/env python3
"""The JSON and CSV codecs against Python on the same data, in the same run.

1. load-json and to-json of a ~20 MB document (objects, arrays, strings
   with escapes and characters outside ASCII, integers and floats), beside
   json.loads and json.dumps (C accelerated).
2. load-csv and to-csv of a ~20 MB file (quoted fields with commas and
   quotation marks, numbers, text outside ASCII), beside csv.reader and
   csv.writer (C).

Each Zel case is timed inside the script with dt, so start-up and reading
the file are left out; Python's times are the median of its runs.
Aim: at most Python's time for each of the four.
"""
import argparse
import csv
import io
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SIZE = 20 * 1024 * 1024


def json_doc(rng):
    def value(depth):
        k = rng.randrange(6 if depth < 4 else 3)
        if k == 0:
            return rng.randrange(-10 ** 6, 10 ** 6)
        if k == 1:
            return rng.random() * 10 ** rng.randrange(-5, 8)
        if k == 2:
            return f'text "q" \\ é\n{rng.randrange(10 ** 6)}'
        if k in (3, 4):
            return [value(depth + 1) for _ in range(rng.randrange(8))]
        return {f"k{i}": value(depth + 1) for i in range(rng.randrange(8))}
    doc, size = [], 0
    while size < SIZE:
        part = [value(0) for _ in range(200)]
        size += len(json.dumps(part))
        doc.extend(part)
    return doc


def csv_rows(rng):
    rows, size = [], 0
    while size < SIZE:
        i = len(rows)
        row = [str(rng.randrange(10 ** 6)), f"name {i}", 'a "quoted", text' if i % 3 == 0 else "plain",
               f"{rng.random():.5f}", "é"]
        size += sum(len(f) for f in row) + 12
        rows.append(row)
    return rows


def median(fn, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def zel_times(zel, script, runs):
    """The median of each figure the script prints (seconds, one a line)."""
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("Zel []\n" + script)
        path = f.name
    try:
        rows = []
        for _ in range(runs):
            proc = subprocess.run([zel, path], capture_output=True, text=True, timeout=1200)
            if proc.returncode != 0:
                sys.exit(f"zel failed: {proc.stdout}{proc.stderr}")
            rows.append([float(x) for x in proc.stdout.split()])
        return [statistics.median(col) for col in zip(*rows)]
    finally:
        os.unlink(path)


SECONDS = "seconds: func [t] [t/hour * 3600 + (t/minute * 60) + t/second]\n"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--zel", default=os.path.join(ROOT, "build", "release", "zel"))
    p.add_argument("--runs", type=int, default=3)
    args = p.parse_args()
    rng = random.Random(1)
    with tempfile.TemporaryDirectory() as tmp:
        jpath, cpath = os.path.join(tmp, "doc.json"), os.path.join(tmp, "table.csv")
        text = json.dumps(json_doc(rng))
        with open(jpath, "w", encoding="utf-8") as f:
            f.write(text)
        rows = csv_rows(rng)
        with open(cpath, "w", encoding="utf-8", newline="") as f:
            csv.writer(f).writerows(rows)
        with open(cpath, encoding="utf-8", newline="") as f:
            ctext = f.read()

        z_load, z_write = zel_times(args.zel, SECONDS + f"""text: to string! read/binary %{jpath}
print seconds dt [x: load-json text]
print seconds dt [to-json x]
""", args.runs)
        doc = json.loads(text)
        p_load = median(lambda: json.loads(text), args.runs)
        p_write = median(lambda: json.dumps(doc, ensure_ascii=False), args.runs)

        zc_load, zc_write = zel_times(args.zel, SECONDS + f"""text: to string! read/binary %{cpath}
print seconds dt [x: load-csv text]
print seconds dt [to-csv x]
""", args.runs)
        pc_load = median(lambda: list(csv.reader(io.StringIO(ctext))), args.runs)

        def write_csv():
            out = io.StringIO()
            csv.writer(out).writerows(rows)
        pc_write = median(write_csv, args.runs)

    print(f"JSON {len(text) / 1e6:.1f} MB, CSV {len(ctext) / 1e6:.1f} MB (median of {args.runs})")
    for name, z, py in [("load-json / json.loads", z_load, p_load), ("to-json / json.dumps", z_write, p_write),
                        ("load-csv / csv.reader", zc_load, pc_load), ("to-csv / csv.writer", zc_write, pc_write)]:
        print(f"  {name:24s} zel {z:7.3f} s   python {py:7.3f} s   ratio {z / py:5.2f}")


if __name__ == "__main__":
    main()
