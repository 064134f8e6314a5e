"""The deflate codecs against Python's zlib and gzip modules: streams those
make (every level, several strategies, flushed into many blocks, gzip headers
with a name, comment, extra field and header CRC) must decode to their input,
and what our compressor makes must decode in zlib to ours."""
import gzip
import os
import random
import struct
import subprocess
import sys
import zlib

from check_support import check, finish

BUILD = sys.argv[1]
PROBE = os.path.join(BUILD, "tests", "deflate_probe")


def probe(mode, data):
    run = subprocess.run([PROBE, mode], input=data, capture_output=True, timeout=60)
    return run.returncode, run.stdout, run.stderr.decode()


def raw(data, level, strategy=zlib.Z_DEFAULT_STRATEGY, flushes=0):
    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
    if not flushes:
        return c.compress(data) + c.flush()
    step = max(1, len(data) // flushes)
    out = b""
    for i in range(0, len(data), step):
        out += c.compress(data[i:i + step]) + c.flush(zlib.Z_FULL_FLUSH)
    return out + c.flush()


def gzip_member(data, name=None, comment=None, extra=None, hcrc=False):
    flags = (0x08 if name else 0) | (0x10 if comment else 0) | (0x04 if extra else 0) | (0x02 if hcrc else 0)
    head = b"\x1f\x8b\x08" + bytes([flags]) + b"\0\0\0\0\0\x03"
    if extra:
        head += struct.pack("<H", len(extra)) + extra
    if name:
        head += name + b"\0"
    if comment:
        head += comment + b"\0"
    if hcrc:
        head += struct.pack("<H", zlib.crc32(head) & 0xFFFF)
    return head + raw(data, 6) + struct.pack("<II", zlib.crc32(data), len(data) & 0xFFFFFFFF)


rng = random.Random(1950)
text = open(os.path.join(os.path.dirname(__file__), "..", "support", "zel_programs.py"), "rb").read()
inputs = {
    "empty": b"",
    "byte": b"z",
    "text": text * 3,
    "noise": bytes(rng.randrange(256) for _ in range(40000)),
    "small alphabet": bytes(rng.choice(b"abc") for _ in range(60000)),
    "runs": b"".join(bytes([rng.randrange(4)]) * rng.randrange(1, 600) for _ in range(300)),
}

for name, data in inputs.items():
    for level in range(10):
        rc, out, err = probe("decompress", raw(data, level))
        check(f"raw level {level} {name}", rc == 0 and out == data, err)
        rc, out, err = probe("zlib-decompress", zlib.compress(data, level))
        check(f"zlib level {level} {name}", rc == 0 and out == data, err)
        rc, out, err = probe("gzip-decompress", gzip.compress(data, level))
        check(f"gzip level {level} {name}", rc == 0 and out == data, err)
    for strategy in (zlib.Z_FILTERED, zlib.Z_HUFFMAN_ONLY, zlib.Z_RLE, zlib.Z_FIXED):
        rc, out, err = probe("decompress", raw(data, 6, strategy))
        check(f"strategy {strategy} {name}", rc == 0 and out == data, err)
    rc, out, err = probe("decompress", raw(data, 6, flushes=7))
    check(f"flushed blocks {name}", rc == 0 and out == data, err)
    rc, out, err = probe("gzip-decompress", gzip_member(data, b"name.txt", b"a comment", b"XY\x02\0ab", True))
    check(f"gzip with every field {name}", rc == 0 and out == data, err)
    # Ours, read by zlib.
    rc, out, err = probe("compress", data)
    check(f"our raw stream {name}", rc == 0 and zlib.decompress(out, -15) == data, err)
    rc, out, err = probe("zlib-compress", data)
    check(f"our zlib stream {name}", rc == 0 and zlib.decompress(out) == data, err)
    rc, out, err = probe("gzip-compress", data)
    check(f"our gzip stream {name}", rc == 0 and gzip.decompress(out) == data, err)

finish()
