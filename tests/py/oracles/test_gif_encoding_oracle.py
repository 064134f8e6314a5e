"""GIF encoding checked by decoders nobody here wrote: Zel saves a table of
images as GIF (one pixel, one colour, 2 to 256 colours, odd widths,
transparency, more colours than a palette holds, images that fill the
4096-code table many times); PIL decodes each file, and so does Zel through
giflib, and both must give the pixels back (for more than 256 colours, the
same pixels as each other). Each file's structure is also read strictly
here: sub-blocks of 1 to 255 bytes, the LZW stream opening with a clear
code and closing with the end code at the width the decoder reads it, no
byte left over. A sweep of lengths ends the stream at every point of the
code widths' growth, where an end code of the wrong width would show."""
import os
import random
import sys
import tempfile

from check_support import check, finish
from zel_script import run_lines
from PIL import Image

BUILD = sys.argv[1]
ZEL = os.path.abspath(os.path.join(BUILD, "zel"))
ENV_STRESS = os.environ.get("ZEL_GC_STRESS")
if ENV_STRESS:
    # Hundreds of images made and saved: a collection at every safe point
    # would take minutes.
    os.environ["ZEL_GC_STRESS"] = str(max(int(ENV_STRESS), 50))


def palette_image(rng, w, h, colours, transparent=0.0):
    """Random pixels from `colours` random opaque colours; a share of them
    made transparent (alpha under 128, some of it translucent)."""
    palette = set()
    while len(palette) < colours:
        palette.add(tuple(rng.randrange(256) for _ in range(3)))
    palette = sorted(palette)
    px = []
    for _ in range(w * h):
        r, g, b = rng.choice(palette)
        px.append((r, g, b, rng.randrange(128) if rng.random() < transparent else rng.choice((128, 200, 255))))
    return px


def stripes(w, h, colours):
    """Rows of runs, long strings for LZW: the table fills with long codes."""
    return [((x // 7 + y // 3) % colours * 40 % 256, y % colours * 60 % 256, 99, 255) for y in range(h) for x in range(w)]


def cases():
    rng = random.Random(50)
    out = [
        ("one_pixel", 1, 1, [(10, 20, 30, 255)]),
        ("one_transparent_pixel", 1, 1, [(10, 20, 30, 0)]),
        ("one_colour", 37, 23, [(200, 100, 50, 255)] * (37 * 23)),
        ("all_transparent", 13, 7, [(1, 2, 3, 0)] * (13 * 7)),
    ]
    for colours, w, h in ((2, 61, 17), (3, 1, 300), (4, 53, 29), (16, 97, 41), (255, 331, 197), (256, 301, 203)):
        out.append((f"colours_{colours}", w, h, palette_image(rng, w, h, colours)))
    out.append(("transparent_4", 43, 31, palette_image(rng, 43, 31, 4, transparent=0.3)))
    out.append(("transparent_255", 257, 129, palette_image(rng, 257, 129, 255, transparent=0.1)))
    out.append(("stripes_4", 523, 211, stripes(523, 211, 4)))
    out.append(("stripes_16_one_row", 40000, 1, stripes(40000, 1, 16)))
    out.append(("noise_quantised", 67, 45, [tuple(rng.randrange(256) for _ in range(3)) + (255,) for _ in range(67 * 45)]))
    # One row of each length: the stream ends at every stage of the code
    # widths' growth (4 colours: 3 to 12 bits; 256: 9 and 10).
    stream4, stream256 = palette_image(rng, 400, 1, 4), palette_image(rng, 900, 1, 256)
    out += [(f"sweep4_{k}", k, 1, stream4[:k]) for k in range(1, 400)]
    out += [(f"sweep256_{k}", k, 1, stream256[:k]) for k in range(240, 300)]
    out += [(f"sweep256_{k}", k, 1, stream256[:k]) for k in range(760, 900)]
    return out


class Bits:
    """A GIF code stream read from the lowest bit up."""

    def __init__(self, data):
        self.value, self.size, self.pos = int.from_bytes(data, "little"), len(data) * 8, 0

    def read(self, width):
        if self.pos + width > self.size:
            raise ValueError(f"code past the end at bit {self.pos}")
        code = (self.value >> self.pos) & ((1 << width) - 1)
        self.pos += width
        return code


def lzw_decode(m, data, count):
    """The indices of a code stream, read strictly: it opens with a clear
    code and ends with the end code right after `count` indices, followed
    only by the zero bits that fill its last byte. Raises ValueError."""
    bits = Bits(data)
    clear, end = 1 << m, (1 << m) + 1
    if bits.read(m + 1) != clear:
        raise ValueError("no clear code first")
    out, table, width, prev = [], None, m + 1, None
    while True:
        if table is None:
            table, width, prev = [[i] for i in range(clear)] + [None, None], m + 1, None
        code = bits.read(width)
        if code == clear:
            table = None
            continue
        if code == end:
            break
        if len(out) >= count:
            raise ValueError("more codes than pixels")
        if prev is None:
            if code >= clear:
                raise ValueError(f"code {code} first after a clear")
            entry = table[code]
        else:
            if code < len(table) and table[code] is not None:
                entry = table[code]
            elif code == len(table):
                entry = table[prev] + table[prev][:1]
            else:
                raise ValueError(f"code {code} unknown (table {len(table)})")
            if len(table) < 4096:
                table.append(table[prev] + entry[:1])
            if len(table) == 1 << width and width < 12:
                width += 1
        out += entry
        prev = code
    if len(out) != count:
        raise ValueError(f"{len(out)} indices for {count} pixels")
    rest = bits.size - bits.pos
    if rest >= 8 or bits.value >> bits.pos:
        raise ValueError(f"{rest} bits after the end code, not all zero padding")
    return out


def strict_read(data, w, h):
    """The RGBA pixels of a GIF file read strictly (ValueError otherwise)."""
    if data[:6] != b"GIF89a":
        raise ValueError("not GIF89a")
    sw, sh, flags = int.from_bytes(data[6:8], "little"), int.from_bytes(data[8:10], "little"), data[10]
    if (sw, sh) != (w, h) or not flags & 0x80:
        raise ValueError(f"screen {sw}x{sh} flags {flags:#x}")
    size = 2 << (flags & 7)
    palette = [tuple(data[13 + i * 3:16 + i * 3]) for i in range(size)]
    pos, transparent = 13 + size * 3, None

    def sub_blocks(pos):
        body = bytearray()
        while data[pos]:
            body += data[pos + 1:pos + 1 + data[pos]]
            if len(data) < pos + 1 + data[pos]:
                raise ValueError("sub-block past the end")
            pos += 1 + data[pos]
        return bytes(body), pos + 1

    while data[pos] == 0x21:
        label = data[pos + 1]
        body, pos = sub_blocks(pos + 2)
        if label == 0xF9 and body[0] & 1:
            transparent = body[3]
    if data[pos] != 0x2C or data[pos + 1:pos + 9] != bytes([0, 0, 0, 0]) + data[6:10] or data[pos + 9]:
        raise ValueError("image descriptor")
    m = data[pos + 10]
    if not 2 <= m <= 8 or (1 << m) < size:
        raise ValueError(f"minimum code size {m} for {size} colours")
    stream, pos = sub_blocks(pos + 11)
    if data[pos:] != b"\x3b":
        raise ValueError(f"{len(data) - pos} bytes after the image data, not the trailer alone")
    indices = lzw_decode(m, stream, w * h)
    if max(indices) >= size:
        raise ValueError("an index past the palette")
    return [(0, 0, 0, 0) if i == transparent else palette[i] + (255,) for i in indices]


def wanted(px):
    """What a GIF keeps of a pixel: its colour when alpha is 128 or more,
    else only that it is transparent (None)."""
    return [(r, g, b, 255) if a >= 128 else None for r, g, b, a in px]


def seen(px):
    return [p if p[3] == 255 else None for p in px]


def main():
    table = cases()
    with tempfile.TemporaryDirectory() as tmp:
        lines = [f"change-dir %{tmp}/"]
        for name, w, h, px in table:
            with open(os.path.join(tmp, name + ".rgb"), "wb") as f:
                f.write(bytes(c for p in px for c in p[:3]))
            with open(os.path.join(tmp, name + ".a"), "wb") as f:
                f.write(bytes(255 - p[3] for p in px))
            lines.append(
                f'i: make image! reduce [{w}x{h} read/binary %{name}.rgb read/binary %{name}.a] '
                f'either error? e: try [save %{name}.gif i j: load %{name}.gif] [print ["{name}" e/id]] '
                f'[write %{name}.back.rgb j/rgb write %{name}.back.a j/alpha print ["{name}" j/size]]')
        out = run_lines(ZEL, lines)
        for k, (name, w, h, px) in enumerate(table):
            line = out[k] if k < len(out) else ""
            if not check(f"{name} saved and loaded", line == f"{name} {w}x{h}", repr(line)):
                continue
            path = os.path.join(tmp, name)
            with open(path + ".gif", "rb") as f:
                data = f.read()
            with open(path + ".back.rgb", "rb") as f:
                rgb = f.read()
            with open(path + ".back.a", "rb") as f:
                alpha = f.read()
            giflib = [tuple(rgb[i * 3:i * 3 + 3]) + (255 - alpha[i],) for i in range(w * h)]
            im = Image.open(path + ".gif")
            pil = list(im.convert("RGBA").getdata())
            check(f"{name} size for PIL", im.size == (w, h), str(im.size))
            try:
                strict = strict_read(data, w, h)
            except (ValueError, IndexError) as e:
                check(f"{name} read strictly", False, str(e))
                strict = None
            if name == "noise_quantised":
                # More colours than a palette holds: the quantiser's choice,
                # the same for every decoder.
                check(f"{name} PIL and giflib agree", seen(pil) == seen(giflib), "")
                check(f"{name} strict read agrees", strict is None or seen(strict) == seen(giflib), "")
                continue
            want = wanted(px)
            check(f"{name} pixels through PIL", seen(pil) == want, "")
            check(f"{name} pixels through giflib", seen(giflib) == want, "")
            check(f"{name} pixels read strictly", strict is None or seen(strict) == want, "")
    finish()


main()
