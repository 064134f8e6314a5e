"""The series helpers against Python on random inputs: replace/all on texts
against str.replace (patterns with no case, so that ignoring case changes
nothing; the value a text, or a function giving it, which takes the
one-by-one way; long texts with patterns of letters against re.sub
ignoring case, or against str.replace with /case), split against re.split
with IGNORECASE, pad against str.ljust and str.rjust, sum and average
against sum and statistics.mean.
Set ZEL_SERIES_SEED to repeat a run; the seed is printed."""
import math
import os
import random
import re
import statistics
import sys

from zel_oracle import check_lines

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = int(os.environ.get("ZEL_SERIES_SEED", random.randrange(1 << 32)))
rng = random.Random(SEED)
print(f"seed {SEED}")

# No double quote, caret or brace: the texts mold as they are between quotes.
CASELESS = "0123456789 ,.;-+*/=_!?#"
LETTERS = "abcABCxyzXYZéÉ"
WIDE = "€Ωλ"


def text(alphabet, n):
    return "".join(rng.choice(alphabet) for _ in range(n))


def zel_string(s):
    return '"' + s + '"'


def molded_block(pieces):
    return "[" + " ".join(zel_string(p) for p in pieces) + "]"


cases = []

# replace/all
for _ in range(150):
    pattern = text(CASELESS, rng.randint(1, 3))
    # Texts rich in the pattern, so that most hold several matches.
    body = [rng.choice([pattern, text(CASELESS + LETTERS + WIDE, rng.randint(0, 4))]) for _ in range(rng.randint(0, 12))]
    t = "".join(body)
    value = text(CASELESS + LETTERS + rng.choice(["", WIDE]), rng.randint(0, 5))
    want = zel_string(t.replace(pattern, value))
    cases.append((f"mold replace/all copy {zel_string(t)} {zel_string(pattern)} {zel_string(value)}", want))
    cases.append((f"mold replace/all copy {zel_string(t)} {zel_string(pattern)} does [{zel_string(value)}]", want))
    if len(pattern) == 1:
        cases.append((f"mold replace/all copy {zel_string(t)} #{zel_string(pattern)} {zel_string(value)}", want))

# Long texts, over many blocks of sixteen characters and past the room a
# copy has, with patterns of letters in either case: against re.sub
# ignoring case.
for _ in range(40):
    pattern = text(rng.choice([CASELESS, LETTERS]), rng.randint(1, 3))
    mixed = "".join(c.upper() if rng.random() < 0.5 else c.lower() for c in pattern)
    alphabet = CASELESS + LETTERS + rng.choice(["", "", WIDE])
    body = [rng.choice([pattern, mixed, text(alphabet, rng.randint(0, 20))]) for _ in range(rng.randint(20, 200))]
    t = "".join(body)
    value = text(CASELESS + LETTERS + rng.choice(["", WIDE]), rng.randint(0, 6))
    want = zel_string(re.sub(re.escape(pattern), lambda m: value, t, flags=re.IGNORECASE))
    cases.append((f"mold replace/all copy {zel_string(t)} {zel_string(pattern)} {zel_string(value)}", want))

# Thousands of matches, which the one pass finds in several batches, the
# text shrinking, keeping its length, or growing.
for plen, vlen in [(2, 1), (2, 2), (1, 3), (3, 0)]:
    pattern = text(LETTERS[:12], plen)
    t = "".join(rng.choice([pattern, pattern.swapcase(), text(CASELESS, rng.randint(0, 3))]) for _ in range(5000))
    value = text(CASELESS, vlen)
    want = zel_string(re.sub(re.escape(pattern), lambda m: value, t, flags=re.IGNORECASE))
    cases.append((f"mold replace/all copy {zel_string(t)} {zel_string(pattern)} {zel_string(value)}", want))

# One-character patterns over texts of many blocks of sixteen, with and
# without /case, from a position inside the text (what lies before it
# untouched); a Latin-1 letter ignoring case matches its other case too.
for _ in range(60):
    pattern = rng.choice(CASELESS + LETTERS)
    t = "".join(rng.choice([pattern, pattern.swapcase(), text(CASELESS + LETTERS + rng.choice(["", "", WIDE]), 2)])
                for _ in range(rng.randint(0, 300)))
    value = text(CASELESS + LETTERS, rng.randint(0, 3))
    k = rng.randint(0, len(t))
    exact = rng.random() < 0.5
    rest = t[k:].replace(pattern, value) if exact else re.sub(re.escape(pattern), lambda m: value, t[k:],
                                                              flags=re.IGNORECASE)
    path = "replace/all/case" if exact else "replace/all"
    cases.append((f"mold head {path} at copy {zel_string(t)} {k + 1} {zel_string(pattern)} {zel_string(value)}",
                  zel_string(t[:k] + rest)))

# Long texts with /case, patterns of letters of up to twelve characters
# (past the eight tried at once), against str.replace from a position
# inside the text.
for _ in range(40):
    pattern = text(rng.choice([LETTERS, CASELESS + LETTERS]), rng.randint(2, 12))
    alphabet = CASELESS + LETTERS + rng.choice(["", "", WIDE])
    t = "".join(rng.choice([pattern, pattern.swapcase(), pattern[:-1], text(alphabet, rng.randint(0, 20))])
                for _ in range(rng.randint(20, 200)))
    value = text(CASELESS + LETTERS + rng.choice(["", WIDE]), rng.randint(0, 14))
    k = rng.randint(0, len(t) // 8)
    cases.append((f"mold head replace/all/case at copy {zel_string(t)} {k + 1} {zel_string(pattern)} {zel_string(value)}",
                  zel_string(t[:k] + t[k:].replace(pattern, value))))

# Texts past 2 MiB, each in a buffer of its own, grown where it lies as the
# matches are replaced by a longer value: a char or a text of one to three
# characters, with and without /case, from the head or a position inside,
# narrow and wide texts, values longer than sixteen units, matches crowded
# at the head (where the text written nears the text still to be read)
# or spread out.
for plen, vlen, wide, exact, k, crowded in [(1, 2, False, False, 0, False), (1, 3, False, True, 7, True),
                                            (2, 3, False, False, 100, False), (3, 20, False, True, 0, True),
                                            (1, 2, True, False, 5, False), (2, 17, True, True, 0, True),
                                            (3, 4, False, False, 1000, True), (2, 40, True, False, 3, False)]:
    pattern = text(LETTERS[:12] if not exact else CASELESS + LETTERS, plen)
    alphabet = CASELESS + (WIDE if wide else "")
    pool = [pattern, pattern.swapcase()] * 20 + [text(alphabet, rng.randint(0, 12)) for _ in range(60)]
    head = "".join(rng.choices([pattern, pattern.swapcase()], k=2000)) if crowded else ""
    t = head + "".join(rng.choices(pool, k=600_000))
    value = text(CASELESS + LETTERS + (WIDE if wide else ""), vlen)
    rest = t[k:].replace(pattern, value) if exact else re.sub(re.escape(pattern), lambda m: value, t[k:],
                                                              flags=re.IGNORECASE)
    path = "replace/all/case" if exact else "replace/all"
    if plen == 1 and rng.random() < 0.5:
        cases.append((f"mold head {path} at copy {zel_string(t)} {k + 1} #{zel_string(pattern)} {zel_string(value)}",
                       zel_string(t[:k] + rest)))
    else:
        cases.append((f"mold head {path} at copy {zel_string(t)} {k + 1} {zel_string(pattern)} {zel_string(value)}",
                       zel_string(t[:k] + rest)))

# split
for _ in range(150):
    dlm = text(rng.choice([CASELESS, LETTERS, CASELESS + LETTERS]), rng.randint(1, 3))
    mixed = "".join(c.upper() if rng.random() < 0.5 else c.lower() for c in dlm)
    body = [rng.choice([dlm, mixed, text(CASELESS + LETTERS + WIDE, rng.randint(0, 4))]) for _ in range(rng.randint(0, 10))]
    t = "".join(body)
    want = molded_block(re.split(re.escape(dlm), t, flags=re.IGNORECASE))
    cases.append((f"mold split {zel_string(t)} {zel_string(dlm)}", want))
    if len(dlm) == 1 and dlm in CASELESS:
        cases.append((f"mold split {zel_string(t)} #{zel_string(dlm)}", want))

# pad
for _ in range(150):
    n = rng.randint(-2, 12)
    if rng.random() < 0.5:
        s = text(CASELESS + LETTERS + WIDE, rng.randint(0, 8))
        arg = zel_string(s)
    else:
        v = rng.randint(-99999, 99999)
        s, arg = str(v), str(v)
    fill = rng.choice([" ", "*", "0", "é"])
    left = rng.random() < 0.5
    path = "pad" + ("/left" if left else "") + ("/with" if fill != " " else "")
    extra = f' #"{fill}"' if fill != " " else ""
    want = s.rjust(n, fill) if left else s.ljust(n, fill)
    cases.append((f"mold {path} {arg} {n}{extra}", zel_string(want)))

# sum and average
for _ in range(60):
    ints = [rng.randint(-10**6, 10**6) for _ in range(rng.randint(0, 20))]
    block = "[" + " ".join(map(str, ints)) + "]"
    cases.append((f"sum {block}", sum(ints)))
    cases.append((f"average {block}", statistics.mean(ints) if ints else "none"))
    floats = [rng.uniform(-1000, 1000) for _ in range(rng.randint(1, 20))]
    block = "[" + " ".join(repr(f) for f in floats) + "]"
    cases.append((f"sum {block}", sum(floats)))
    cases.append((f"average {block}", statistics.mean(floats)))


def same(got, want):
    if isinstance(want, str):
        # A text longer than 50 characters molds between braces.
        if got.startswith("{") and got.endswith("}") and want.startswith('"'):
            got = '"' + got[1:-1] + '"'
        return got == want
    try:
        g = float(got)
    except ValueError:
        return False
    if isinstance(want, int) and "." not in got:
        return int(got) == want
    return math.isclose(g, float(want), rel_tol=1e-12, abs_tol=1e-9)


check_lines(ZEL, cases, same=same, note=f" (seed {SEED})")
