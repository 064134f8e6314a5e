"""extract-boot-args reads the whole command line back into its pieces:
for random argument vectors (blanks, tabs, double quotes, empty and UTF-8
arguments, any program name) the program, the script's arguments and the
raw line after the script are what start-up gave, and the pieces are the
argument vector itself.
"""
import os
import random
import subprocess
import sys
import tempfile

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")

# Each piece printed as the hex of its UTF-8 bytes, one a line: what
# start-up gave, then what extract-boot-args gives.
SCRIPT = """Zel []
hex: func [s] [either s [enbase/base to binary! s 16] ["none"]]
show: does [
	print hex system/options/boot
	print length? system/options/args
	foreach a system/options/args [print hex a]
	print hex system/script/args
]
show
r: extract-boot-args
show
print same? r system/options/args
"""

ALPHABET = ['a', 'b', ' ', '\t', '"', '""', 'é', '€', '-', "'", '\\', '^', '{']


def word(rng):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randrange(0, 6)))


def unhex(line):
    return None if line == "none" else bytes.fromhex(line).decode("utf-8")


def parse(lines):
    boot = unhex(lines[0])
    n = int(lines[1])
    args = [unhex(x) for x in lines[2:2 + n]]
    return (boot, args, unhex(lines[2 + n])), lines[3 + n:]


def main():
    rng = random.Random(42)
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "show args.zel")
        with open(script, "w", encoding="utf-8") as f:
            f.write(SCRIPT)
        cases = [["prog", script, "a b", "c"], ["prog", "--catch", script, 'a"b', ""]]
        for _ in range(25):
            program = word(rng) or "p"
            cases.append([program, script] + [word(rng) for _ in range(rng.randrange(0, 5))])
        for argv in cases:
            r = subprocess.run(argv, executable=ZEL, capture_output=True, timeout=30,
                               stdin=subprocess.DEVNULL)
            lines = r.stdout.decode("utf-8", "replace").splitlines()
            try:
                start, rest = parse(lines)
                extracted, rest = parse(rest)
            except (IndexError, ValueError):
                check(f"output of {argv!r}", False, repr(lines))
                continue
            after = argv[argv.index(script) + 1:]
            check(f"start-up {argv!r}", start[:2] == (argv[0], after), repr(start))
            check(f"extracted {argv!r}", extracted == start, f"{extracted!r} != {start!r}")
            check(f"result {argv!r}", rest[:1] == ["true"], repr(rest))
            # The raw line after the script splits back into the same pieces.
            raw = start[2]
            check(f"raw {argv!r}", raw is not None and split_back(raw) == after, repr(raw))
    finish()


def split_back(raw):
    """The raw arguments split as a quoted command line: blanks outside
    quotes separate, a doubled quote inside quotes is one."""
    out, piece, quoted, seen = [], "", False, False
    i = 0
    while i < len(raw):
        c = raw[i]
        if c == '"':
            if quoted and raw[i + 1:i + 2] == '"':
                piece += '"'
                i += 1
            else:
                quoted = not quoted
            seen = True
        elif c in " \t" and not quoted:
            if seen:
                out.append(piece)
            piece, seen = "", False
        else:
            piece += c
            seen = True
        i += 1
    if seen:
        out.append(piece)
    return out


main()
