"""checksum beside Python: CRC-32, MD5 and SHA-256 of 64 MB, and base-64
enbase/debase of 16 MB, against zlib.crc32, hashlib and base64 on the same
bytes in the same run. Each zel figure is the difference between a script
that computes once and one that computes six times (so start-up and
building the data are left out), divided by five.

    python3 bench/checksum_bench.py [build/release]
"""
import base64
import hashlib
import os
import subprocess
import sys
import tempfile
import time
import zlib

from timing import best

build = sys.argv[1] if len(sys.argv) > 1 else "build/release"
zel = os.path.join(build, "zel")
PATTERN = bytes(range(7, 71))  # 64 bytes
MB64 = PATTERN * (1 << 20)
MB16 = MB64[: 16 << 20]


def zel_time(setup, step, runs=5):
    """Seconds for one `step` after `setup`, start-up excluded."""
    def run(n):
        with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
            f.write(f"Zel []\n{setup}\nloop {n} [{step}]\n")
            path = f.name
        try:
            t = time.perf_counter()
            subprocess.run([zel, path], check=True, capture_output=True)
            return time.perf_counter() - t
        finally:
            os.unlink(path)
    return max(min(run(6) for _ in range(runs)) - min(run(1) for _ in range(runs)), 1e-9) / 5


def has_native(word):
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write(f"Zel []\nprint value? '{word}\n")
        path = f.name
    try:
        out = subprocess.run([zel, path], capture_output=True, text=True).stdout.strip()
    finally:
        os.unlink(path)
    return out == "true"


pattern = "#{" + PATTERN.hex().upper() + "}"
make64 = f"data: head insert/dup copy #{{}} {pattern} {1 << 20}"
rows = [
    ("crc32 64 MB", lambda: zlib.crc32(MB64), make64, "checksum data 'crc32"),
    ("md5 64 MB", lambda: hashlib.md5(MB64).digest(), make64, "checksum data 'md5"),
    ("sha256 64 MB", lambda: hashlib.sha256(MB64).digest(), make64, "checksum data 'sha256"),
]
if has_native("enbase") and has_native("debase"):
    make16 = f"data: head insert/dup copy #{{}} {pattern} {1 << 18}"
    text16 = base64.b64encode(MB16)
    rows += [
        ("enbase 64 of 16 MB", lambda: base64.b64encode(MB16), make16, "enbase data"),
        ("debase 64 of 16 MB", lambda: base64.b64decode(text16), make16 + " text: enbase data", "debase text"),
    ]
else:
    print("enbase/debase: not built yet, skipped")

for name, py, setup, step in rows:
    tp = best(py, 5)
    tz = zel_time(setup, step)
    print(f"{name:20s} zel {tz * 1000:8.1f} ms   python {tp * 1000:8.1f} ms   ratio {tz / tp:5.2f}x")
