"""Timing shared by the Python benchmark drivers."""
import argparse
import os
import subprocess
import sys
import tempfile
import time

# The Zel side of a driver: `timed name prepare code` runs prepare, then
# times code, `runs` times; prints the name and the best time; answers the
# result.
ZEL_TIMED = """timed: func [name prepare code /local best t0 t result] [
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
"""


def best(fn, runs=3):
    """The shortest of `runs` timed calls of fn, in seconds."""
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)


def zel_timings(zel, source, cases):
    """Runs a Zel script that prints, for each of `cases` timed cases, a line
    "name seconds" and then a line of its result; answers the times and the
    results by name."""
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
    for i in range(0, 2 * cases, 2):
        name, seconds = lines[i].split()
        times[name] = float(seconds)
        results[name] = lines[i + 1]
    return times, results


def print_ratios(py, zel, aim):
    """One line a case: Zel's time beside Python's (py maps a name to its
    time and result) and their ratio against the aim."""
    for name, (t_py, _) in py.items():
        t_zel = zel[name]
        print(f"  {name:15} zel {t_zel:8.4f} s   python {t_py:8.4f} s   ({t_zel / t_py:6.2f}x, aim <= {aim}x)")


def zel_bench_args(doc):
    """The --zel and --runs arguments of a benchmark beside Python."""
    p = argparse.ArgumentParser(description=doc.splitlines()[0])
    p.add_argument("--zel", default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                                  "build", "release", "zel"))
    p.add_argument("--runs", type=int, default=3)
    return p.parse_args()


def check_results(py, results):
    """Ends the run when a Zel case gave another result than Python's."""
    for name, (_, value) in py.items():
        if results[name] != value:
            sys.exit(f"{name}: zel gave {results[name]!r}, python {value!r}")


def pil_bench_args(name):
    """The arguments of a benchmark beside PIL (--runs, --zel), or None,
    said why, when this Python has no PIL (Debian's python3-pil goes with
    /usr/bin/python3)."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--zel", default=os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                                   "build", "release", "zel"))
    args = ap.parse_args()
    try:
        import PIL  # noqa: F401
    except ImportError:
        print(f"{name}: PIL is missing (apt-get install python3-pil; run with /usr/bin/python3)")
        return None
    return args
