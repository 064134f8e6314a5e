"""Timing shared by the Python benchmark drivers."""
import time


def best(fn, runs=3):
    """The shortest of `runs` timed calls of fn, in seconds."""
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)
