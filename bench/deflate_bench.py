"""Deflate beside zlib: makes a 50 MiB mix of text and binary data, times
Python's zlib (C) compressing and inflating it at levels 1 and 6, then runs
build/release/bench/deflate_bench on the same data and on the zlib streams,
and prints MB/s and ratios side by side.

    python3 bench/deflate_bench.py [build/release]
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import zlib

from timing import best

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
rng = random.Random(1951)
here = os.path.dirname(os.path.abspath(__file__))
text = b"".join(open(os.path.join(root, f), "rb").read()
                for root, _, files in os.walk(os.path.join(here, "..", "runtime")) for f in sorted(files))
parts, total = [], 0
while total < 50 << 20:
    r = rng.random()
    if r < 0.6:
        at = rng.randrange(max(1, len(text) - 65536))
        chunk = text[at:at + 65536]
    elif r < 0.8:
        chunk = bytes(rng.randrange(8) for _ in range(16384))
    else:
        chunk = rng.randbytes(16384)
    parts.append(chunk)
    total += len(chunk)
data = b"".join(parts)
mb = len(data) / 1e6


with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "mix.bin")
    open(path, "wb").write(data)
    streams = []
    print(f"data: {mb:.1f} MB")
    for level in (1, 6):
        packed = zlib.compress(data, level)
        s = os.path.join(tmp, f"zlib{level}.z")
        open(s, "wb").write(packed)
        streams.append(s)
        tc = best(lambda: zlib.compress(data, level), 1)
        td = best(lambda: zlib.decompress(packed))
        print(f"zlib level {level}: compress {mb / tc:7.1f} MB/s ratio {len(packed) / len(data):.3f}; "
              f"inflate {mb / td:7.1f} MB/s")
    env = dict(os.environ, ZEL_DEFLATE_DATA=path, ZEL_DEFLATE_STREAMS=":".join(streams))
    out = subprocess.run([os.path.join(build, "bench", "deflate_bench"), "--benchmark_format=json"],
                         env=env, capture_output=True, check=True).stdout
    for b in json.loads(out)["benchmarks"]:
        name = b["name"].replace(tmp + "/", "")
        ratio = f" ratio {b['ratio']:.3f}" if "ratio" in b else ""
        print(f"zel {name}: {b['bytes_per_second'] / 1e6:7.1f} MB/s{ratio}")
