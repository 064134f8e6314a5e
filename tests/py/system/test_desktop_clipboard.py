"""The desktop clipboard, reached through its command-line tools (xclip under
X, wl-copy and wl-paste under Wayland), checked without a display: stand-ins
for the tools, put first on PATH, keep what they are given in a folder as
the real ones keep it on the desktop (its type and its bytes) and offer it
back by type. Text, lists of files and images go out and come back equal;
an image goes out as a PNG that PIL reads; images put on the clipboard by
another program (a PNG and a BMP written by PIL) are read."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

from image_samples import saved

BUILD = sys.argv[1]
ZEL = os.path.abspath(os.path.join(BUILD, "zel"))

# One stand-in serves all three names; it tells them apart by its own name.
TOOL = r'''#!/usr/bin/python3
import os, sys
store = os.environ["CLIPBOARD_STORE"]
name, args = os.path.basename(sys.argv[0]), sys.argv[1:]
TEXT = ("UTF8_STRING", "STRING", "text/plain", "text/plain;charset=utf-8")

def held():
    try:
        with open(os.path.join(store, "type")) as f:
            kind = f.read()
        with open(os.path.join(store, "data"), "rb") as f:
            return kind, f.read()
    except FileNotFoundError:
        return None, b""

def keep(kind, data):
    with open(os.path.join(store, "type"), "w") as f:
        f.write(kind)
    with open(os.path.join(store, "data"), "wb") as f:
        f.write(data)

def offered(kind):
    return ["UTF8_STRING", "STRING"] if kind == "text" else [kind]

def give(wanted):
    kind, data = held()
    if kind is None:
        sys.exit(1)
    if wanted in offered(kind) or (kind == "text" and wanted in TEXT):
        sys.stdout.buffer.write(data)
        sys.exit(0)
    sys.exit(1)

def option(flag, default):
    return args[args.index(flag) + 1] if flag in args else default

if name == "xclip":
    if "-i" in args:
        kind = option("-t", "text")
        keep("text" if kind in TEXT else kind, sys.stdin.buffer.read())
    elif option("-t", None) == "TARGETS":
        kind, _ = held()
        if kind is None:
            sys.exit(1)
        print("\n".join(["TARGETS"] + offered(kind)))
    else:
        give(option("-t", "UTF8_STRING"))
elif name == "wl-copy":
    if "--clear" in args:
        for f in ("type", "data"):
            if os.path.exists(os.path.join(store, f)):
                os.remove(os.path.join(store, f))
    else:
        kind = option("--type", "text")
        keep("text" if kind in TEXT else kind, sys.stdin.buffer.read())
elif name == "wl-paste":
    kind, _ = held()
    if "--list-types" in args:
        if kind is None:
            sys.exit(1)
        print("\n".join(["text/plain;charset=utf-8", "text/plain"] if kind == "text" else [kind]))
    else:
        give(option("--type", "text/plain"))
'''

SCRIPT = r'''Zel []
img: make image! [3x2 #{FF0000 00FF00 0000FF 102030 405060 708090} #{00 80 FF 00 10 00}]
print write-clipboard img
back: read-clipboard
print [type? back equal? img back]
print write-clipboard "héllo 😀"
print mold read-clipboard
print write-clipboard reduce [%/tmp/a.txt to file! "/tmp/with blank^/and line"]
print mold read-clipboard
'''

WANTED = [
    "true", "image true",
    "true", '"héllo 😀"',
    "true", '[%/tmp/a.txt %"/tmp/with blank^/and line"]',
]



def run(env, script):
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False, encoding="utf-8") as f:
        f.write(script)
    try:
        return subprocess.run([ZEL, f.name], capture_output=True, text=True, encoding="utf-8",
                              env=env, timeout=60).stdout.splitlines()
    finally:
        os.unlink(f.name)


failed = 0


def check(what, got, want):
    global failed
    if got != want:
        failed += 1
        print(f"FAIL {what}: got {got!r}, want {want!r}")


for desktop, names, variable in (("X", ["xclip"], "DISPLAY"),
                                 ("Wayland", ["wl-copy", "wl-paste"], "WAYLAND_DISPLAY")):
    with tempfile.TemporaryDirectory() as tools, tempfile.TemporaryDirectory() as store:
        for name in names:
            path = os.path.join(tools, name)
            with open(path, "w") as f:
                f.write(TOOL)
            os.chmod(path, 0o755)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update({variable: ":9", "PATH": tools + ":/usr/bin:/bin", "CLIPBOARD_STORE": store})
        check(f"{desktop} round trips", run(env, SCRIPT), WANTED)

        # What the image left on the clipboard, read by PIL.
        run(env, 'Zel [] write-clipboard make image! [2x1 #{0A141E 1E140A} #{00 80}]\n')
        with open(os.path.join(store, "type")) as f:
            check(f"{desktop} image type", f.read(), "image/png")
        with open(os.path.join(store, "data"), "rb") as f:
            im = Image.open(f)
            im.load()
        check(f"{desktop} PNG pixels", list(im.convert("RGBA").getdata()), [(10, 20, 30, 255), (30, 20, 10, 127)])

        # Images another program put there.
        for kind, data, want in (("image/png", saved(Image.new("RGB", (2, 2), (1, 2, 3)), "PNG"),
                                  "make image! [2x2 #{010203010203010203010203}]"),
                                 ("image/bmp", saved(Image.new("RGB", (2, 1), (10, 20, 30)), "BMP"),
                                  "make image! [2x1 #{0A141E0A141E}]")):
            with open(os.path.join(store, "type"), "w") as f:
                f.write(kind)
            with open(os.path.join(store, "data"), "wb") as f:
                f.write(data)
            check(f"{desktop} {kind} from elsewhere", run(env, "Zel [] print mold read-clipboard\n"), [want])

print("passed" if not failed else f"{failed} failed")
sys.exit(1 if failed else 0)
