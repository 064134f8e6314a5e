"""The image codecs against PIL (python3-pil). Decoding: images of every
kind, made by tests/py/support/image_samples.py, are loaded by Zel, and
its pixels compared with PIL's decode of the same bytes (lossless formats exactly,
JPEG within 2 a channel). Encoding: random images saved by Zel in each
format are read by PIL (PNG, BMP and TIFF exactly, GIF exactly with at
most 255 colours, JPEG at a PSNR of 35 dB or more)."""
import math
import os
import random
import sys
import tempfile

from check_support import check, finish
from image_samples import decode_samples, oracle_rgba
from zel_script import run_lines
from PIL import Image

BUILD = sys.argv[1]
ZEL = os.path.abspath(os.path.join(BUILD, "zel"))
SEED = int(os.environ.get("ZEL_IMAGE_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)


def zel_pixels(rgb, alpha):
    """Zel's rgb and transparency channels as (r, g, b, a) pixels."""
    return [(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255 - alpha[i]) for i in range(len(alpha))]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def decoding(tmp):
    samples = decode_samples(SEED)
    lines = []
    for name, data, _ in samples:
        with open(os.path.join(tmp, name), "wb") as f:
            f.write(data)
        lines.append(f'either error? e: try [i: load %{name}] [print ["{name}" e/id]] '
                     f'[write %{name}.rgb i/rgb write %{name}.a i/alpha print ["{name}" i/size]]')
    out = run_lines(ZEL, [f"change-dir %{tmp}/"] + lines)
    for i, (name, data, tolerance) in enumerate(samples):
        want = oracle_rgba(data, name)
        w, h = Image.open(os.path.join(tmp, name)).size
        line = out[i] if i < len(out) else ""
        if not check(f"decode {name}", line == f"{name} {w}x{h}", f"{line!r} (seed {SEED})"):
            continue
        got = zel_pixels(read(os.path.join(tmp, name + ".rgb")), read(os.path.join(tmp, name + ".a")))
        worst = max((abs(a - b) for p, q in zip(got, want) for a, b in zip(p, q)), default=0)
        check(f"decode {name} pixels", len(got) == len(want) and worst <= tolerance,
              f"worst difference {worst} (seed {SEED})")


def random_image(w, h, colours=None, opaque=False):
    if colours:
        palette = [tuple(rng.randrange(256) for _ in range(3)) + (255 if opaque else rng.choice((0, 255)),)
                   for _ in range(colours)]
        return [palette[rng.randrange(colours)] for _ in range(w * h)]
    return [tuple(rng.randrange(256) for _ in range(3)) + (255 if opaque else rng.randrange(256),)
            for _ in range(w * h)]


def make_text(w, h, px):
    rgb = "".join("%02X%02X%02X" % p[:3] for p in px)
    alpha = "".join("%02X" % (255 - p[3]) for p in px)
    return f"make image! [{w}x{h} #{{{rgb}}} #{{{alpha}}}]"


def psnr(a, b):
    se = sum((x - y) ** 2 for p, q in zip(a, b) for x, y in zip(p[:3], q[:3]))
    if se == 0:
        return 99.0
    return 10 * math.log10(255 ** 2 * 3 * len(a) / se)


def smooth_image(w, h):
    """Gentle gradients: an edge costs a small JPEG at quality 90 and 4:2:0
    its 35 dB (PIL's own encoder as much as Zel's)."""
    return [(x * 4 + 20, y * 6 + 30, (x + y) * 2 + 50, 255) for y in range(h) for x in range(w)]


def encoding(tmp):
    cases = []
    for fmt, suffix in (("png", "png"), ("bmp", "bmp"), ("tiff", "tif"), ("gif", "gif"), ("jpeg", "jpg")):
        for k in range(3):
            w, h = rng.randrange(1, 40), rng.randrange(1, 30)
            if fmt == "gif":
                px = random_image(w, h, colours=rng.randrange(1, 200))
            elif fmt == "jpeg":
                px = smooth_image(w, h)
            else:
                px = random_image(w, h, opaque=k == 1)
            cases.append((fmt, f"enc{k}.{suffix}", w, h, px))
    lines = [f'either error? e: try [save %{name} {make_text(w, h, px)} true] [print ["{name}" e/id]] [print "{name}"]'
             for fmt, name, w, h, px in cases]
    out = run_lines(ZEL, [f"change-dir %{tmp}/"] + lines)
    for i, (fmt, name, w, h, px) in enumerate(cases):
        if not check(f"encode {name}", i < len(out) and out[i] == name, f"{out[i:i + 1]} (seed {SEED})"):
            continue
        im = Image.open(os.path.join(tmp, name))
        check(f"encode {name} size", im.size == (w, h), f"{im.size} (seed {SEED})")
        got = list(im.convert("RGBA").getdata())
        if fmt == "jpeg":
            check(f"encode {name} psnr", psnr(got, px) >= 35, f"{psnr(got, px):.1f} dB (seed {SEED})")
            continue
        if fmt == "gif":
            # Pixels under alpha 128 are the transparent index: only their
            # transparency is kept.
            want = [p if p[3] >= 128 else None for p in px]
            got = [q if q[3] == 255 else None for q in got]
        check(f"encode {name} pixels", got == want if fmt == "gif" else got == px, f"seed {SEED}")


with tempfile.TemporaryDirectory() as tmp:
    decoding(tmp)
    encoding(tmp)
finish()
