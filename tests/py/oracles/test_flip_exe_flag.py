"""flip-exe-flag switches a PE image between the GUI and console
sub-systems, read back with pefile; any file that is not a PE image is
refused with an error and left byte for byte as it was."""
import os
import struct
import subprocess
import sys
import tempfile

from check_support import check, finish

import pefile

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")


def small_pe(subsystem, lfanew=0x80):
    """A PE32 image with no sections: DOS header, stub, signature, COFF
    header and a standard optional header."""
    dos = bytearray(lfanew)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, lfanew)
    coff = struct.pack("<HHIIIHH", 0x14C, 0, 0, 0, 0, 224, 0x0102)
    opt = bytearray(224)
    struct.pack_into("<H", opt, 0, 0x10B)             # PE32
    struct.pack_into("<I", opt, 28, 0x400000)          # ImageBase
    struct.pack_into("<II", opt, 32, 0x1000, 0x200)    # section, file alignment
    struct.pack_into("<H", opt, 48, 4)                 # MajorSubsystemVersion
    struct.pack_into("<II", opt, 56, 0x1000, 0x200)    # SizeOfImage, SizeOfHeaders
    struct.pack_into("<H", opt, 68, subsystem)
    struct.pack_into("<I", opt, 92, 16)                # NumberOfRvaAndSizes
    return bytes(dos) + b"PE\0\0" + coff + bytes(opt)


def flip(path):
    code = f'Zel []\nset/any \'e try [flip-exe-flag %"{path}"]\nprint either error? :e [e/id] ["done"]\n'
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write(code)
    try:
        r = subprocess.run([ZEL, f.name], capture_output=True, text=True, timeout=30)
        return r.stdout.strip()
    finally:
        os.unlink(f.name)


def subsystem(path):
    return pefile.PE(path, fast_load=True).OPTIONAL_HEADER.Subsystem


with tempfile.TemporaryDirectory() as tmp:
    exe = os.path.join(tmp, "app.exe")
    with open(exe, "wb") as f:
        f.write(small_pe(3))
    check("pefile reads the image", subsystem(exe) == 3)
    for want in (2, 3, 2):
        out = flip(exe)
        check(f"flip to {want}", out == "done" and subsystem(exe) == want, f"{out} {subsystem(exe)}")
    # Any other value becomes GUI; a folder means its zel.exe.
    folder = os.path.join(tmp, "bin")
    os.mkdir(folder)
    with open(os.path.join(folder, "zel.exe"), "wb") as f:
        f.write(small_pe(9))
    out = flip(folder + "/")
    check("folder's zel.exe", out == "done" and subsystem(os.path.join(folder, "zel.exe")) == 2, out)

    # Not PE images: each refused, each untouched.
    with open(ZEL, "rb") as f:
        elf = f.read(4096)
    refused = {
        "an ELF program": elf,
        "text holding PE": b"Some text about PE files, PE\0\0 even " * 8,
        "MZ without a PE signature": small_pe(3).replace(b"PE\0\0", b"NE\0\0"),
        "MZ whose offset lies past the end": small_pe(3)[:0x3C] + struct.pack("<I", 0x7FFFFFF0) + small_pe(3)[0x40:],
        "MZ with a negative offset": small_pe(3)[:0x3C] + struct.pack("<I", 0xFFFFFFF0) + small_pe(3)[0x40:],
        "PE signature but no room for the field": small_pe(3)[:0x80 + 60],
        "a short MZ file": b"MZ",
        "an empty file": b"",
    }
    for name, data in refused.items():
        path = os.path.join(tmp, "x.bin")
        with open(path, "wb") as f:
            f.write(data)
        out = flip(path)
        with open(path, "rb") as f:
            after = f.read()
        check(name, out == "invalid-data" and after == data, out)
    check("a missing file", flip(os.path.join(tmp, "none.exe")) == "cannot-open")

finish()
