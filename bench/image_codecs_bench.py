#!/usr/bin/env python3
"""The image codecs beside Python with PIL (python3-pil), in the same run.

A 4000 x 3000 photo-like image (smooth gradients with a little noise) is
written by PIL in each format; Zel and PIL then decode the same bytes and
encode the decoded image in that format. Each program does its work once,
then times it a second time (Zel's `dt`, Python's perf_counter); the table
gives the median of the runs. Aims: PNG, JPEG, TIFF and GIF within 1.3x of
PIL (the same C libraries underneath), BMP at least as fast as PIL.
Both sides encode alike: Zel's TIFF encoder deflates, so PIL is asked for
deflate too (its default is uncompressed); JPEG at quality 90, 4:2:0, no
optimised Huffman tables, baseline, on both sides. One difference PIL's
save cannot remove: TurboJPEG (Zel) uses libjpeg-turbo's fast integer DCT,
PIL's libjpeg the accurate one; with the SIMD code both take about the same
time (libjpeg alone on this image: within the runs' spread of each other).
The GIF both encode has at most 256 colours: PIL writes the palette image
it decoded, Zel first finds the palette of its BGRA pixels.

    /usr/bin/python3 bench/image_codecs_bench.py [--runs 3] [--zel build/release/zel]
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from timing import pil_bench_args  # noqa: E402
FORMATS = [("png", "PNG", 1.3), ("jpg", "JPEG", 1.3), ("tif", "TIFF", 1.3), ("gif", "GIF", 1.3), ("bmp", "BMP", 1.0)]
# What PIL's encoder is asked for, so that both sides make the same kind of file.
PIL_SAVE = {"JPEG": ", quality=90", "TIFF": ", compression='tiff_adobe_deflate'"}
CODEC = {"png": "png", "jpg": "jpeg", "tif": "tiff", "gif": "gif", "bmp": "bmp"}


def photo(path_stem):
    from PIL import Image, ImageFilter
    rng = random.Random(1)
    small = Image.new("RGB", (80, 60))
    small.putdata([(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(80 * 60)])
    im = small.resize((4000, 3000), Image.BICUBIC).filter(ImageFilter.GaussianBlur(3))
    noise = Image.effect_noise((4000, 3000), 8).convert("RGB")
    return Image.blend(im, noise, 0.1)


def timed(cmd):
    out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout.split()
    return float(out[0]), float(out[1])


def main():
    args = pil_bench_args("image_codecs_bench")
    if not args:
        return
    with tempfile.TemporaryDirectory() as tmp:
        im = photo(tmp)
        print(f"{'4000x3000':<8}{'Zel dec':>9}{'PIL dec':>9}{'ratio':>7}{'Zel enc':>9}{'PIL enc':>9}{'ratio':>7}  aim")
        for suffix, fmt, aim in FORMATS:
            path = os.path.join(tmp, "photo." + suffix)
            (im.convert("P") if fmt == "GIF" else im).save(path, fmt, **({"quality": 90} if fmt == "JPEG" else {}))
            out = os.path.join(tmp, "out." + suffix)
            zel = os.path.join(tmp, suffix + ".zel")
            with open(zel, "w") as f:
                f.write(f"Zel []\nbin: read/binary %{path}\nc: system/codecs/{CODEC[suffix]}\n"
                        f"i: c/decode bin\nprint to float! dt [i: c/decode bin]\n"
                        f"b: c/encode i none\nprint to float! dt [b: c/encode i none]\n")
            py = os.path.join(tmp, suffix + ".py")
            with open(py, "w") as f:
                f.write(f"import io, time\nfrom PIL import Image\ndata = open({path!r}, 'rb').read()\n"
                        "def dec():\n    i = Image.open(io.BytesIO(data)); i.load(); return i\n"
                        f"i = dec()\nt = time.perf_counter(); i = dec(); print(time.perf_counter() - t)\n"
                        f"def enc():\n    o = io.BytesIO(); i.save(o, {fmt!r}{PIL_SAVE.get(fmt, '')}); return o\n"
                        "enc()\nt = time.perf_counter(); enc(); print(time.perf_counter() - t)\n")
            zd, ze, pd, pe = [], [], [], []
            for _ in range(args.runs):
                a, b = timed([args.zel, zel])
                zd.append(a)
                ze.append(b)
                a, b = timed([sys.executable, py])
                pd.append(a)
                pe.append(b)
            m = statistics.median
            rd, re_ = m(zd) / m(pd), m(ze) / m(pe)
            print(f"{fmt:<8}{m(zd) * 1000:9.0f}{m(pd) * 1000:9.0f}{rd:7.2f}{m(ze) * 1000:9.0f}{m(pe) * 1000:9.0f}"
                  f"{re_:7.2f}  {aim}x")


if __name__ == "__main__":
    main()
