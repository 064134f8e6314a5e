#!/usr/bin/env python3
"""vector! arithmetic beside a plain C++ loop and Python's array module.

Three operations on 10M elements: adding two vectors of 32-bit integers,
adding two vectors of 64-bit floats (each makes a new result), and
multiplying a vector of 32-bit integers by 3 in place. The Zel and C++
times come from the vector_bench program (bench/vector_bench.cpp: Zel
through the action's stack entry, as an interpreted `a + b`; C++ as the
bare loop); Python's from the array module with a comprehension, its usual
idiom. The aim: Zel within 2x of the C++ loop.

Usage: vector_bench.py [BUILD_DIR]   (default build/release)
"""
import array
import json
import os
import subprocess
import sys
import time

N = 10_000_000
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
AIM = 2.0


def native_times(build):
    """Milliseconds per operation of each Zel and C++ case."""
    prog = os.path.join(build, "bench", "vector_bench")
    out = subprocess.run([prog, "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
    return {b["name"].split("/")[0]: b["real_time"] for b in json.loads(out)["benchmarks"]}


def best_ms(fn, runs=3):
    best = float("inf")
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best * 1000


def python_times():
    ai, bi = array.array("i", range(N)), array.array("i", range(0, 3 * N, 3))
    af = array.array("d", (i * 0.5 for i in range(N)))
    bf = array.array("d", (i * 0.25 for i in range(N)))

    def mul():
        ai[:] = array.array("i", [x * 3 % 7 for x in ai])  # kept small, so it never overflows

    return {
        "AddInt32": best_ms(lambda: array.array("i", [x + y for x, y in zip(ai, bi)])),
        "AddFloat64": best_ms(lambda: array.array("d", [x + y for x, y in zip(af, bf)])),
        "MulInt32Scalar": best_ms(mul),
    }


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release")
    native = native_times(build)
    py = python_times()
    print(f"{'operation (10M elements)':<26}{'Zel ms':>9}{'C++ ms':>9}{'Python ms':>11}{'Zel/C++':>9}{'Zel/Python':>12}")
    ok = True
    for case in ("AddInt32", "AddFloat64", "MulInt32Scalar"):
        zel, cpp = native["BM_Zel" + case], native["BM_Cpp" + case]
        ratio = zel / cpp
        ok &= ratio <= AIM
        print(f"{case:<26}{zel:9.1f}{cpp:9.1f}{py[case]:11.1f}{ratio:9.2f}{zel / py[case]:12.3f}")
    print(f"aim: Zel within {AIM}x of the C++ loop: {'met' if ok else 'NOT met'}")


if __name__ == "__main__":
    main()
