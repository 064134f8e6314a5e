#!/usr/bin/env python3
"""Start-up and Zelbin speed, beside Python's pickle in the same run.

    python3 bench/zelbin_bench.py [build/release]

1. `zel` on an empty script as a whole process: median wall time and the
   peak resident memory of the runs (the aims: under 15 ms, under 20 MB).
2. bench/zelbin_bench (Google Benchmark): the payload's size and decode
   time, the boot scripts' run time, and Zelbin encode and decode of a
   block of 1M mixed integers, floats and strings in both layouts.
3. pickle.dumps and pickle.loads of the equivalent Python list, as MB/s of
   the pickle and as values per second, to set beside the Zelbin figures.
"""
import json
import os
import pickle
import resource
import statistics
import subprocess
import sys
import tempfile
import time

from timing import best

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
zel = os.path.join(build, "zel")
N = 1_000_000


def startup(runs=40):
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("Zel []\n")
        script = f.name
    times, peak = [], 0
    for _ in range(runs):
        t0 = time.perf_counter()
        pid = os.spawnv(os.P_NOWAIT, zel, [zel, script])
        _, status, usage = os.wait4(pid, 0)
        times.append(time.perf_counter() - t0)
        peak = max(peak, usage.ru_maxrss)  # kilobytes on Linux
        assert os.waitstatus_to_exitcode(status) == 0
    os.unlink(script)
    return statistics.median(times) * 1000, peak / 1024


def zelbin():
    out = subprocess.run([os.path.join(build, "bench", "zelbin_bench"), "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    return {b["name"]: b for b in json.loads(out)["benchmarks"]}


def pickle_speed():
    values = [i * 7919 if i % 3 == 0 else i * 0.37 if i % 3 == 1 else "item-%d" % i for i in range(N)]
    data = pickle.dumps(values, protocol=pickle.HIGHEST_PROTOCOL)
    dump = best(lambda: pickle.dumps(values, protocol=pickle.HIGHEST_PROTOCOL), runs=5)
    load = best(lambda: pickle.loads(data), runs=5)
    return len(data), dump, load


ms, mb = startup()
print(f"start-up, empty script: {ms:.2f} ms median, {mb:.1f} MB peak resident")
b = zelbin()
d = b["BM_DecodeBootPayload"]
print(f"boot payload: {d['payload_bytes']:.0f} bytes, decoded in {d['cpu_time']:.0f} us; "
      f"boot scripts run in {d['boot_scripts_us']:.0f} us")
size, dump, load = pickle_speed()
print(f"pickle of 1M values: {size / 1e6:.2f} MB; dumps {size / dump / 1e6:.0f} MB/s ({N / dump / 1e6:.1f} M values/s), "
      f"loads {size / load / 1e6:.0f} MB/s ({N / load / 1e6:.1f} M values/s)")
for layout, arg in (("compact", 1), ("standard", 0)):
    e, dd = b[f"BM_Encode1M/{arg}"], b[f"BM_Decode1M/{arg}"]
    enc_s, dec_s = e["cpu_time"] / 1000, dd["cpu_time"] / 1000
    print(f"zelbin {layout}: {e['encoded_bytes'] / 1e6:.2f} MB; encode {e['bytes_per_second'] / 1e6:.0f} MB/s "
          f"({N / enc_s / 1e6:.1f} M values/s, {dump / enc_s:.2f}x pickle), decode {dd['bytes_per_second'] / 1e6:.0f} MB/s "
          f"({N / dec_s / 1e6:.1f} M values/s, {load / dec_s:.2f}x pickle)")
