"""to-json's C++ body against its Zel functions, the function's meaning.
Random values made in Zel (every datatype: numbers at their limits,
percents, infinities and NaN, strings with escapes, control characters,
DEL, Latin-1, surrogates and astral characters, strings, blocks and parens
from an index, maps with word, string and other keys, removed keys,
objects (with cycles, unset fields), words, dates, money...), the values of random JSON documents read
by load-json, cycles, and nesting at and past the limit are written both
ways, on one line and laid out with several indentations, with and without
/ascii: the texts must be the same bytes, or the errors the same (type,
id, arguments). The C++ body must take most of them."""
import json
import os
import random
import sys
import tempfile

from check_support import check, finish
from encoder_differ import run_differ, zel_string

ZEL = os.path.abspath(os.path.join(sys.argv[1], "zel"))
SEED = int(os.environ.get("ZEL_ORACLE_SEED", random.randrange(1 << 30)))
rng = random.Random(SEED)

CHARS = ['"', "\\", "/", "\b", "\f", "\n", "\r", "\t", "\x00", "\x1f", " ", "\x7f", "\x80", "é", "ÿ", "Ā", "€",
         "\u2028", "\ud800", "\udc00", "\uffff", "😀", "\U0010ffff", "a", "Z", "^", "{", "}"]


def text():
    return "".join(rng.choice(CHARS) if rng.random() < 0.5 else rng.choice("abcxyz 01")
                   for _ in range(rng.randrange(0, 8)))


def number():
    return rng.choice([
        str(rng.randrange(-10 ** 9, 10 ** 9)), "-2147483648", "2147483647", "0",
        repr(rng.random() * 10 ** rng.randrange(-30, 30)), "-0.0", "(0.1 + 0.2)", "1.23e-18",
        "1.7976931348623157e308", "5e-324", "(1e300 * 1e300)", "(-1e300 * 1e300)", "1.5", "50%", "1.5%", "-0.001%", "(to percent! 1e300 * 1e300)"])


# Values of the types the C++ body leaves to the Zel functions.
OTHERS = ["'word", "to lit-word! 'w", "#\"c\"", "#\"^(0)\"", "2024-01-02", "$5.25", "1.2.3", "%a/b%20c", "http://x.y/z",
          "<a b>", "a@b.c", "#{00FF}", "1x2", "1:02:03", "to paren! [1 (2) x]", "to path! [a b]", "'a/b",
          "next %file", "make bitset! [1 2]", "to set-word! 'sw", "@ref", "context [a: 1 b: [2 3] c: none]", "integer!",
          "context []", "make map! [1 2 3.5 4]", "make map! reduce [#\"c\" 1]", "make map! reduce [%f 1]"]


def value(depth):
    kind = rng.randrange(10 if depth < 4 else 4)
    if kind == 0:
        return rng.choice(["none", "true", "false"])
    if kind == 1:
        return number()
    if kind == 2:
        return rng.choice(["", "", "next ", "tail "]) + zel_string(text())
    if kind == 3:
        return rng.choice(OTHERS) if rng.random() < 0.15 else zel_string(text())
    if kind in (4, 5, 6):
        items = " ".join(value(depth + 1) for _ in range(rng.randrange(0, 5)))
        return rng.choice(["", "", "", "next ", "tail "]) + f"reduce [{items}]"
    if kind == 9:
        fields = " ".join(f"{rng.choice(['a', 'A', 'b-c', 'é', 'long-field-name', 'k'])}: {value(depth + 1)}"
                          for _ in range(rng.randrange(0, 4)))
        return f"context [{fields}]"
    pairs = []
    for _ in range(rng.randrange(0, 5)):
        key = rng.choice(["'k", "'K", "'é", "'a-b", zel_string(text()), zel_string("k"), "'long-word-key"]
                         + (["1", "2.5", "#\"c\""] if rng.random() < 0.1 else []))
        pairs.append(f"{key} {value(depth + 1)}")
    made = f"make map! reduce [{' '.join(pairs)}]"
    if pairs and rng.random() < 0.2:
        return f"(m: {made} remove/key m first words-of m m)"
    return made


def json_doc(depth=0):
    kind = rng.randrange(7 if depth < 4 else 4)
    if kind == 0:
        return rng.choice([None, True, False])
    if kind == 1:
        return rng.choice([rng.randrange(-10 ** 12, 10 ** 12), rng.random() * 10 ** rng.randrange(-300, 300), -0.0])
    if kind in (2, 3):
        return "".join(rng.choice(CHARS[:18] + ["😀", "x"]) for _ in range(rng.randrange(6)))
    if kind in (4, 5):
        return [json_doc(depth + 1) for _ in range(rng.randrange(5))]
    return {rng.choice(["a", "A", "é", "-1", "a b", "", "x\n"]): json_doc(depth + 1) for _ in range(rng.randrange(5))}


SCRIPT = r"""Zel []
enc: context? first find body-of :to-json [init-state]
options: reduce [none none none true "  " none "→^-" true]
write-one: func [value ind ascii] [
    set/any 'value try [
        either ind [
            either ascii [to-json/pretty/ascii :value ind] [to-json/pretty :value ind]
        ] [
            either ascii [to-json/ascii :value] [to-json :value]
        ]
    ]
    either error? :value [mold/all reduce [value/type value/id :value/arg1 :value/arg2 :value/arg3]] [
        to binary! value
    ]
]
n: taken: 0
write-both: func [value /local a b] [write-with :value options]
write-with: func [value options /local a b] [
    foreach [ind ascii] options [
        n: n + 1
        if string? attempt [enc/encode-json :value ind ascii enc/max-depth] [taken: taken + 1]
        enc/zel-body?: false
        a: write-one :value ind ascii
        enc/zel-body?: true
        b: write-one :value ind ascii
        enc/zel-body?: false
        unless a == b [
            print ["DIFF" any [attempt [copy/part mold/all/flat :value 300] "(unmoldable)"] mold ind ascii]
            print ["  c++:" copy/part mold a 300]
            print ["  zel:" copy/part mold b 300]
        ]
    ]
]
foreach line read/lines %values.txt [write-both do line]
foreach line read/lines %docs.txt [write-both load-json line]
cyc: reduce [1 reduce [2]] append/only cyc/2 cyc
mc: make map! [] put mc 'self mc
oc: context [a: 1 b: none] oc/b: reduce [oc]
ou: context [a: 1 b: none] unset in ou 'b
twice: reduce [1] 
deep: copy [] loop 999 [deep: reduce [deep]]
; (the Zel functions run out of stack for maps nested near 1000 deep)
deep-map: make map! [] loop 980 [deep-map: make map! reduce ['a deep-map]]
foreach v reduce [
    cyc mc oc ou reduce [twice twice] reduce [mc] reduce [1 reduce [2 1e300 * 1e300]] reduce [1 cyc] reduce ['word cyc]
] [write-with :v reduce [none none "^-" true]]
; (more than a megabyte of text, wider characters at its end)
long: append/dup copy "" "abcdefghij" 20
big: make block! 6001 loop 6000 [append big long] append big "é€😀"
foreach v reduce [deep reduce [deep] deep-map reduce [deep-map] big] [write-with :v [#(none) #(none)]]
m: make map! [] loop 999 [m: make map! reduce ['a m]]
r: try [to-json make map! reduce ['a m]]
print ["maps" length? to-json m  r/id]
print ["checked" n "taken" taken]
"""


def main():
    values = [value(0) for _ in range(250)]
    docs = [json.dumps(json_doc(), ensure_ascii=rng.random() < 0.5).replace("\u2028", "\\u2028") for _ in range(80)]
    with tempfile.TemporaryDirectory() as tmp:
        out = run_differ(ZEL, SEED, tmp, {"values.txt": values, "docs.txt": docs}, SCRIPT, "values")
    check("1000 levels of maps written, 1001 refused", "maps 5996 too-deep" in out, f"seed {SEED}: {out[-2:]}")
    finish()


main()
