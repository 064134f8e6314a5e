"""to-csv's C++ body against its Zel functions, the function's meaning.
Random tables made in Zel (fields holding the delimiter, quote characters,
spaces, CR, LF, tabs, Latin-1, wide and astral characters; integers, floats
with their infinities, chars, words, logic values, none; strings and lines
from an index; values of other types; lines of different lengths; a bare
line, empty blocks, records with word and string keys, none, false and
missing values) are written both ways with the default
delimiter and quote, char and string delimiters (outside ASCII too) and
other quote characters: the texts must be the same bytes, or the errors
the same (type, id, arguments). The C++ body must take most of them."""
import os
import random
import sys
import tempfile

from check_support import check, finish
from encoder_differ import run_differ, zel_string

ZEL = os.path.abspath(os.path.join(sys.argv[1], "zel"))
SEED = int(os.environ.get("ZEL_ORACLE_SEED", random.randrange(1 << 30)))
rng = random.Random(SEED)

CHARS = ['"', "'", ",", ";", ":", " ", "\r", "\n", "\t", "a", "A", "é", "→", "😀", "\x00", "x", "1"]
OTHERS = ["2024-01-02", "$5.25", "1.2.3", "%a/b", "<t>", "[1 2]", "make map! [a 1]", "50%", "'a/b", "to set-word! 'w",
          "#{00}", "1x2"]


def field():
    kind = rng.randrange(12)
    if kind < 6:
        s = zel_string("".join(rng.choice(CHARS) for _ in range(rng.randrange(0, 7))))
        return ("next " if rng.random() < 0.1 else "") + s
    if kind == 6:
        return str(rng.randrange(-10 ** 9, 10 ** 9))
    if kind == 7:
        return rng.choice([repr(rng.random() * 10 ** rng.randrange(-20, 20)), "(0.1 + 0.2)", "-0.0", "1e300 * 1e300",
                           "1.5", "-2.0"])
    if kind == 8:
        return rng.choice(['#"a"', '#" "', '#"^""', '#"é"', '#"→"', '#";"', "'word", "'é-word"])
    if kind == 9:
        return rng.choice(["none", "true", "false"])
    if kind == 10 and rng.random() < 0.3:
        return rng.choice(OTHERS)
    return '""'


def record():
    """A map, now and then an object or a block among them."""
    if rng.random() < 0.03:
        return rng.choice(["context [a: 1 b: none]", "reduce [1 2]"])
    keys = ["'a", "'A", "'é", "'b-c", '"a"', '"b c"', '"x,y"', '"q^""', '""']
    pairs = [f"{rng.choice(keys)} {rng.choice(['none', 'false', field()])}" for _ in range(rng.randrange(0, 4))]
    return f"make map! reduce [{' '.join(pairs)}]"


def table():
    kind = rng.randrange(10)
    width = rng.randrange(0, 5)
    lines = []
    for _ in range(rng.randrange(1, 6)):
        w = width if rng.random() < 0.93 else rng.randrange(0, 5)
        lines.append(("next " if rng.random() < 0.05 else "") + "reduce [" + " ".join(field() for _ in range(w)) + "]")
    if kind == 0:
        return "reduce [" + " ".join(field() for _ in range(rng.randrange(0, 5))) + "]"
    if kind == 1:
        return rng.choice(["[]", "[[]]", "[[] []]", "next [[1] [2 3]]", "tail [[1]]"])
    if kind in (2, 3):
        return ("next " if rng.random() < 0.1 else "") + "reduce [" + " ".join(record() for _ in range(rng.randrange(0, 5))) + "]"
    return ("next " if rng.random() < 0.05 else "") + "reduce [" + " ".join(lines) + "]"


SCRIPT = r"""Zel []
csv: context? first find body-of :to-csv [empty-delimiter?]
options: reduce [none none "::" none #"é" #"'" "→" #"a" #"^-" #"→"]
write-one: func [data dlm qt /local r] [
    set/any 'r try [
        case [
            all [dlm qt] [to-csv/with/quote data dlm qt]
            dlm [to-csv/with data dlm]
            qt [to-csv/quote data qt]
            true [to-csv data]
        ]
    ]
    either error? :r [mold/all reduce [r/type r/id :r/arg1 :r/arg2 :r/arg3]] [to binary! r]
]
n: taken: 0
write-both: func [data] [write-with data options]
write-with: func [data options /local a b] [
    foreach [dlm qt] options [
        n: n + 1
        if string? csv/encode-csv data any [dlm #","] any [qt #"^""] [taken: taken + 1]
        csv/zel-body?: false
        a: write-one data dlm qt
        csv/zel-body?: true
        b: write-one data dlm qt
        csv/zel-body?: false
        unless a == b [
            print ["DIFF" copy/part mold/all/flat data 300 mold dlm mold qt]
            print ["  c++:" copy/part mold a 300]
            print ["  zel:" copy/part mold b 300]
        ]
    ]
]
foreach line read/lines %tables.txt [write-both do line]
; (more than a megabyte of text, wider characters at its end)
long: append/dup copy "" "abcdefghij" 30
big: make block! 4001 loop 4000 [append/only big reduce [long "k l"]] append/only big ["é" "€😀"]
write-with big [#(none) #(none)]
print ["checked" n "taken" taken]
"""


def main():
    tables = [table() for _ in range(250)]
    with tempfile.TemporaryDirectory() as tmp:
        run_differ(ZEL, SEED, tmp, {"tables.txt": tables}, SCRIPT, "tables")
    finish()


main()
