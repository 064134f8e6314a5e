"""enbase and debase checked against Python's base64 and binascii.

Random byte strings (with the lengths around each group size) are encoded
by zel in bases 2, 16, 58 and 64 and compared with what Python writes; the
texts Python writes, spread with blanks and comments, must decode back to
the same bytes; and text Python refuses (characters outside the alphabet,
digits that do not fill a byte, misplaced padding, code points above 127)
must give none. Base 58 has no module in Python's library: the oracle is
its definition, the bytes read as one big number.
"""
import base64
import binascii
import os
import random
import subprocess
import sys
import tempfile

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = 30
rng = random.Random(SEED)
B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def b58encode(b):
    zeros = len(b) - len(b.lstrip(b"\0"))
    n = int.from_bytes(b, "big")
    digits = ""
    while n:
        n, r = divmod(n, 58)
        digits = B58[r] + digits
    return "1" * zeros + digits


def encoders():
    return {
        2: lambda b: "".join(f"{x:08b}" for x in b),
        16: lambda b: binascii.hexlify(b).decode().upper(),
        58: b58encode,
        64: lambda b: base64.b64encode(b).decode(),
    }


def zel_string(s):
    out = ['"']
    for ch in s:
        if ch in '"^':
            out.append("^" + ch)
        elif ch == "\n":
            out.append("^/")
        elif ch == "\t":
            out.append("^-")
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def spread(text):
    """The text with blanks and a comment between its digits."""
    if len(text) < 4:
        return text
    i = rng.randrange(1, len(text))
    j = rng.randrange(1, len(text))
    i, j = min(i, j), max(i, j)
    return text[:i] + " \n" + text[i:j] + "\t; a comment\n" + text[j:]


def main():
    enc = encoders()
    lines, expected = [], []
    samples = [bytes(rng.randrange(256) for _ in range(n)) for n in list(range(0, 10)) + [31, 32, 33, 100]]
    samples += [b"\0", b"\0\0\x01", b"\xff" * 5]
    for b in samples:
        for base in (2, 16, 58, 64):
            text = enc[base](b)
            lines.append(f"print enbase/base #{{{b.hex()}}} {base}")
            expected.append(text)
            lines.append(f"print enbase/base debase/base {zel_string(spread(text))} {base} 16")
            expected.append(b.hex().upper())
    # Text Python refuses, and zel must too.
    bad = {
        64: ["YW!j", "Q", "QUJDR", "QUI", "QUJDQQ", "Q===", "=QUJD", "YWJjÁ", "YW\u00e9j"],
        16: ["4", "414", "4G", "Á1", "41\u0101", "0x41"],
        2: ["0100000", "01000002", "0100 000"],
        58: ["0", "O", "I", "l", "1+1"],
    }
    for base, texts in bad.items():
        for t in texts:
            if base == 64:
                try:
                    base64.b64decode(t, validate=True)
                    raise SystemExit(f"python accepts {t!r}")
                except (binascii.Error, ValueError):
                    pass
            elif base == 16:
                try:
                    binascii.unhexlify(t)
                    raise SystemExit(f"python accepts {t!r}")
                except (binascii.Error, ValueError):
                    pass
            lines.append(f"print mold debase/base {zel_string(t)} {base}")
            expected.append("none")
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False, encoding="utf-8") as f:
        f.write("Zel []\n" + "\n".join(lines) + "\n")
        script = f.name
    try:
        run = subprocess.run([ZEL, script], capture_output=True, timeout=120)
    finally:
        os.unlink(script)
    got = run.stdout.decode("utf-8", "replace").splitlines()
    failures = []
    for i, want in enumerate(expected):
        have = got[i] if i < len(got) else "<missing>"
        if have != want:
            failures.append(f"{lines[i]}\n  got:  {have}\n  want: {want}")
    if run.returncode != 0:
        failures.append(f"exit status {run.returncode}: {run.stderr.decode()[-500:]}")
    for f in failures[:20]:
        print(f)
    print(f"seed {SEED}: {len(expected) - len(failures)} of {len(expected)} cases agree")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
