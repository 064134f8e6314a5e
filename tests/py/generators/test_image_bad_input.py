"""The image decoders on bad input: every sample of
tests/py/support/image_samples.py cut at each eighth of its length, and
each signature followed by garbage, must raise bad-media (or give none once no signature is left), never
crash or hang; a header whose pixels would not fit the 32-bit size fields
raises no-memory."""
import os
import random
import struct
import zlib
import sys
import tempfile

from check_support import check, finish
from image_samples import decode_samples
from zel_script import run_lines

BUILD = sys.argv[1]
ZEL = os.path.abspath(os.path.join(BUILD, "zel"))
SIGNATURES = [b"\x89PNG\r\n\x1a\n", b"\xff\xd8\xff", b"BM", b"GIF87a", b"GIF89a", b"II*\0", b"MM\0*"]



def png_pixels_end(data):
    """Where a PNG's last IDAT chunk ends: a cut after it loses no pixels
    (only IEND), and may decode."""
    at, end = 8, len(data)
    while at + 8 <= len(data):
        n = struct.unpack(">I", data[at:at + 4])[0]
        if data[at + 4:at + 8] == b"IDAT":
            end = at + 12 + n
        at += 12 + n
    return end


rng = random.Random(7)
cases = []
whole = set()
for name, data, _ in decode_samples(7):
    for k in range(1, 8):
        cut = data[: len(data) * k // 8]
        cases.append((f"{name}.cut{k}", cut))
        if name.endswith(".png") and len(cut) >= png_pixels_end(data):
            whole.add(f"{name}.cut{k}")
for i, sig in enumerate(SIGNATURES):
    for k in range(4):
        cases.append((f"sig{i}.garbage{k}", sig + bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300)))))



def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


# A PNG of 60000 x 60000 whose 600 KB could carry that many pixels: its
# buffer is beyond the 32-bit size fields, so it raises no-memory.
huge = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", 60000, 60000, 8, 6, 0, 0, 0)) +
        png_chunk(b"tEXt", b"A\0" + b"A" * 600000) + png_chunk(b"IDAT", zlib.compress(b"")) + png_chunk(b"IEND", b""))
cases.append(("huge.png", huge))

with tempfile.TemporaryDirectory() as tmp:
    lines = [f"change-dir %{tmp}/"]
    for name, data in cases:
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
        lines.append(f'r: try [system/codecs/png/decode read/binary %{name}] '
                     f'print ["{name}" either error? r [r/id] [mold r]]')
    lines.append('print "done"')
    out = run_lines(ZEL, lines, timeout=60)
got = {line.split(" ")[0]: line for line in out if line}
for name, data in cases:
    line = got.get(name, "<missing>")
    signed = any(data.startswith(s) for s in SIGNATURES)
    want = f"{name} bad-media" if signed else f"{name} none"
    if name == "huge.png":
        want = f"{name} no-memory"
    if name in whole and line.startswith(f"{name} make image!"):
        continue
    check(f"bad input {name}", line == want, f"{line!r}, want {want!r}")
check("bad input run ends", "done" in out, out[-3:])
finish()
