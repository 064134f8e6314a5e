"""Images for the codec tests, made with PIL (python3-pil): noise, gradients
and alpha ramps in each format and in its odd kinds, and BMP files PIL does
not write (4 bits, RLE8, RLE4, OS/2 headers, 16-bit bit fields, top-down
rows) written here by hand, for PIL to read back as the oracle."""
import io
import random
import struct

from PIL import Image

# The pixels of the samples PIL is known to read wrongly, by name.
WRITTEN = {}


def noise(rng, w, h, mode="RGBA"):
    im = Image.new("RGBA", (w, h))
    im.putdata([tuple(rng.randrange(256) for _ in range(4)) for _ in range(w * h)])
    return im.convert(mode) if mode != "RGBA" else im


def gradient(w, h):
    im = Image.new("RGBA", (w, h))
    im.putdata([(x * 255 // max(w - 1, 1), y * 255 // max(h - 1, 1), (x + y) % 256, 255)
                for y in range(h) for x in range(w)])
    return im


def alpha_ramp(w, h):
    im = gradient(w, h)
    im.putalpha(Image.linear_gradient("L").resize((w, h)))
    return im


def few_colours(rng, w, h, n):
    colours = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(n)]
    im = Image.new("RGB", (w, h))
    im.putdata([colours[rng.randrange(n)] for _ in range(w * h)])
    return im


def saved(im, fmt, **kw):
    out = io.BytesIO()
    im.save(out, fmt, **kw)
    return out.getvalue()


def bmp(w, h, bits, rows, palette=(), compression=0, header=40, masks=(), top_down=False):
    """A BMP file of the already-packed pixel data `rows` (bottom-up unless
    top_down). palette: (r, g, b) triples; masks: the bit fields."""
    entry = 3 if header == 12 else 4
    pal = b"".join(bytes((b, g, r)) + (b"" if entry == 3 else b"\0") for r, g, b in palette)
    extra = b"".join(struct.pack("<I", m) for m in masks) if header == 40 else b""
    if header == 12:
        info = struct.pack("<IHHHH", 12, w, h, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, w, -h if top_down else h, 1, bits, compression,
                           len(rows), 2835, 2835, len(palette), 0)
        if header > 40:
            tail = b"".join(struct.pack("<I", m) for m in (list(masks) + [0, 0, 0, 0])[:4])
            info += (tail + bytes(header))[: header - 40]
    offset = 14 + len(info) + len(extra) + len(pal)
    head = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    return head + info + extra + pal + rows


def pack_rows(indices, w, h, bits):
    """Palette indices (row by row, top first) packed bottom-up with padding."""
    out = b""
    for y in reversed(range(h)):
        row = indices[y * w:(y + 1) * w]
        acc = 0
        nbits = 0
        data = bytearray()
        for v in row:
            acc = (acc << bits) | v
            nbits += bits
            if nbits == 8:
                data.append(acc)
                acc = nbits = 0
        if nbits:
            data.append(acc << (8 - nbits))
        while len(data) % 4:
            data.append(0)
        out += bytes(data)
    return out


def rle(indices, w, h, four):
    """RLE8 or RLE4 of the indices: runs and absolute stretches, each row
    ended, the bitmap ended."""
    out = bytearray()
    for y in reversed(range(h)):
        row = indices[y * w:(y + 1) * w]
        x = 0
        while x < w:
            n = 1
            while x + n < w and n < 255 and row[x + n] == row[x]:
                n += 1
            if n >= 3 or w - x < 3:
                out += bytes((n, row[x] * 17 if four else row[x]))
                x += n
                continue
            n = min(w - x, 255, 20)
            part = row[x:x + n]
            out += bytes((0, n))
            if four:
                part = part + [0] if n % 2 else part
                data = bytes(part[i] << 4 | part[i + 1] for i in range(0, len(part), 2))
            else:
                data = bytes(part)
            out += data + (b"\0" if len(data) % 2 else b"")
            x += n
        out += b"\0\0"
    out += b"\0\1"
    return bytes(out)


def bmp_samples(rng):
    """(name, bytes) of the BMP kinds PIL does not write."""
    w, h = 13, 7
    pal16 = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(16)]
    pal256 = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(256)]
    idx4 = [rng.randrange(16) for _ in range(w * h)]
    idx8 = [rng.choice((1, 1, 1, 7, 200, rng.randrange(256))) for _ in range(w * h)]
    idx1 = [rng.randrange(2) for _ in range(w * h)]
    px = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(w * h)]
    rows565 = b""
    for y in reversed(range(h)):
        row = b"".join(struct.pack("<H", (r >> 3) << 11 | (g >> 2) << 5 | b >> 3) for r, g, b in px[y * w:(y + 1) * w])
        rows565 += row + b"\0" * (-len(row) % 4)
    rows24_top = b""
    for y in range(h):
        row = b"".join(bytes((b, g, r)) for r, g, b in px[y * w:(y + 1) * w])
        rows24_top += row + b"\0" * (-len(row) % 4)
    # 32 bits: a fourth byte that is alpha under a mask, and ignored in
    # BI_RGB; one column of 24 bits (a row of a single pixel and padding).
    quads = [(r, g, b, rng.randrange(256)) for r, g, b in px]
    rows32 = b"".join(bytes((b, g, r, a)) for y in reversed(range(h)) for r, g, b, a in quads[y * w:(y + 1) * w])
    column = b"".join(bytes((b, g, r, 0)) for r, g, b in reversed(px[:h]))
    # PIL (9.4) reads the last pixel of an odd-width RLE4 row wrongly: the
    # oracle takes the pixels written.
    rle4 = [v & 1 | 2 for v in idx4]
    WRITTEN["rle4.bmp"] = [pal16[v] + (255,) for v in rle4]
    return [
        ("alpha32.bmp", bmp(w, h, 32, rows32, compression=3, header=124,
                            masks=(0xFF0000, 0xFF00, 0xFF, 0xFF000000))),
        ("rgb32.bmp", bmp(w, h, 32, rows32)),
        ("column24.bmp", bmp(1, h, 24, column)),
        ("bits1.bmp", bmp(w, h, 1, pack_rows(idx1, w, h, 1), pal16[:2])),
        ("bits4.bmp", bmp(w, h, 4, pack_rows(idx4, w, h, 4), pal16)),
        ("os2.bmp", bmp(w, h, 8, pack_rows(idx8, w, h, 8), pal256, header=12)),
        ("rle8.bmp", bmp(w, h, 8, rle(idx8, w, h, False), pal256, compression=1)),
        ("rle4.bmp", bmp(w, h, 4, rle(rle4, w, h, True), pal16, compression=2)),
        ("bits565.bmp", bmp(w, h, 16, rows565, compression=3, masks=(0xF800, 0x07E0, 0x001F))),
        ("topdown.bmp", bmp(w, h, 24, rows24_top, top_down=True)),
    ]


def decode_samples(seed=1):
    """(name, bytes, tolerance) of every kind the decoders read."""
    rng = random.Random(seed)
    n = noise(rng, 17, 11)
    g = gradient(40, 30)
    out = [
        ("noise.png", saved(n, "PNG"), 0),
        ("gradient.png", saved(g.convert("RGB"), "PNG"), 0),
        ("alpha.png", saved(alpha_ramp(20, 9), "PNG"), 0),
        ("palette.png", saved(few_colours(rng, 15, 8, 12).convert("P"), "PNG"), 0),
        ("grey.png", saved(n.convert("L"), "PNG"), 0),
        ("greyalpha.png", saved(n.convert("LA"), "PNG"), 0),
        ("bits24.bmp", saved(n.convert("RGB"), "BMP"), 0),
        ("bits32.bmp", saved(n, "BMP"), 0),
        ("bits8.bmp", saved(few_colours(rng, 9, 5, 30).convert("P"), "BMP"), 0),
        ("gradient.jpg", saved(g.convert("RGB"), "JPEG", quality=90), 2),
        ("progressive.jpg", saved(g.convert("RGB"), "JPEG", quality=90, progressive=True), 2),
        ("grey.jpg", saved(g.convert("L"), "JPEG"), 2),
        ("cmyk.jpg", saved(g.convert("CMYK"), "JPEG"), 2),
    ]
    # A palette PNG with a transparent index (tRNS).
    p = few_colours(rng, 10, 6, 5).convert("P")
    out.append(("trns.png", saved(p, "PNG", transparency=2), 0))
    # 16-bit grey: each sample v * 257, which must come out as v.
    g16 = Image.new("I;16", (9, 4))
    g16.putdata([(i * 7 % 256) * 257 for i in range(36)])
    out.append(("grey16.png", saved(g16, "PNG"), 0))
    out += [(name, data, 0) for name, data in bmp_samples(rng)]
    # GIF: a global palette, a transparent index, interlaced rows (PIL
    # interlaces images of 16 rows or more), and one image smaller than its
    # screen (the screen's size written over the image's).
    pg = few_colours(rng, 21, 17, 40).convert("P")
    out.append(("interlaced.gif", saved(pg, "GIF"), 0))
    out.append(("transparent.gif", saved(pg, "GIF", transparency=3), 0))
    small = bytearray(saved(few_colours(rng, 6, 4, 7).convert("P"), "GIF"))
    small[6:10] = struct.pack("<HH", 9, 7)
    out.append(("screen.gif", bytes(small), 0))
    # TIFF: each compression, alpha, grey and 16-bit grey.
    for comp in ("tiff_lzw", "tiff_adobe_deflate", "packbits", "raw"):
        out.append((f"{comp}.tif", saved(n.convert("RGB"), "TIFF", compression=comp), 0))
    out.append(("alpha.tif", saved(n, "TIFF", compression="tiff_lzw"), 0))
    out.append(("grey.tif", saved(n.convert("L"), "TIFF"), 0))
    out.append(("grey16.tif", saved(g16, "TIFF"), 0))
    return out


def oracle_rgba(data, name):
    """PIL's RGBA pixels of the bytes (16-bit grey scaled by 257), or the
    pixels written when PIL reads the sample wrongly."""
    if name in WRITTEN:
        return WRITTEN[name]
    im = Image.open(io.BytesIO(data))
    if im.mode in ("I;16", "I;16B", "I"):
        return [(v // 257,) * 3 + (255,) for v in im.getdata()]
    # A GIF screen larger than its first image: PIL fills the rest with the
    # background colour, Zel leaves it transparent.
    box = im.tile[0][1] if im.format == "GIF" else (0, 0) + im.size
    w = im.size[0]
    px = list(im.convert("RGBA").getdata())
    return [p if box[0] <= i % w < box[2] and box[1] <= i // w < box[3] else (0, 0, 0, 0) for i, p in enumerate(px)]
