"""PARSE's errors, each raised by a small script: the report's first line.

Each case runs as a script of its own, since an uncaught error ends it.
"""
import os
import subprocess
import sys
import tempfile

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")

# (script, the report's first line)
CASES = [
    ('parse "aaa" [3 2 "a"]', '*** Script Error: PARSE - invalid rule or usage of rule: 3'),
    ('parse "a" [2]', '*** Script Error: PARSE - invalid rule or usage of rule: 2'),
    ('parse "a" [1 2]', '*** Script Error: PARSE - invalid rule or usage of rule: 1'),
    ('parse "a" [a/b]', '*** Script Error: PARSE - invalid rule or usage of rule: a/b'),
    ('parse "a" [to 1.5]', '*** Script Error: PARSE - invalid rule or usage of rule: 1.5'),
    ('z: 1 parse "a" [zz]', '*** Script Error: PARSE - invalid rule or usage of rule: zz'),
    ('w: \'x parse "a" [w]', '*** Script Error: PARSE - invalid rule or usage of rule: x'),
    ('parse "a" [change]', '*** Script Error: PARSE - invalid rule or usage of rule: change'),
    ('parse "a" [-1 "a"]', '*** Script Error: value out of range: -1'),
    ('parse "a" [1 -2 "a"]', '*** Script Error: value out of range: -2'),
    ('parse "a" [any]', '*** Script Error: PARSE - unexpected end of rule after: any'),
    ('parse "a" [some]', '*** Script Error: PARSE - unexpected end of rule after: some'),
    ('parse "a" [opt]', '*** Script Error: PARSE - unexpected end of rule after: opt'),
    ('parse "a" [while]', '*** Script Error: PARSE - unexpected end of rule after: while'),
    ('parse "a" [to]', '*** Script Error: PARSE - unexpected end of rule after: to'),
    ('parse "a" [thru]', '*** Script Error: PARSE - unexpected end of rule after: thru'),
    ('parse "a" [copy x]', '*** Script Error: PARSE - unexpected end of rule after: copy'),
    ('parse "a" [set x]', '*** Script Error: PARSE - unexpected end of rule after: set'),
    ('parse "a" [copy "a"]', '*** Script Error: PARSE - unexpected end of rule after: copy'),
    ('parse "a" [not]', '*** Script Error: PARSE - unexpected end of rule after: not'),
    ('parse "a" [ahead]', '*** Script Error: PARSE - unexpected end of rule after: ahead'),
    ('parse "a" [remove]', '*** Script Error: PARSE - unexpected end of rule after: remove'),
    ('parse "a" [insert]', '*** Script Error: PARSE - unexpected end of rule after: insert'),
    ('parse "a" [if]', '*** Script Error: PARSE - unexpected end of rule after: if'),
    ('parse "a" [if "a"]', '*** Script Error: PARSE - unexpected end of rule after: if'),
    ('parse "a" [quote]', '*** Script Error: PARSE - unexpected end of rule after: quote'),
    ('parse "a" [case]', '*** Script Error: PARSE - unexpected end of rule after: case'),
    ('parse [a] [into]', '*** Script Error: PARSE - unexpected end of rule after: into'),
    ('parse [a] [into "a"]', '*** Script Error: PARSE - unexpected end of rule after: into'),
    ('parse "a" [collect]', '*** Script Error: PARSE - unexpected end of rule after: collect'),
    ('parse "a" [collect set]', '*** Script Error: PARSE - unexpected end of rule after: collect'),
    ('parse "a" [collect [keep]]', '*** Script Error: PARSE - unexpected end of rule after: keep'),
    ('parse "a" [change skip]', '*** Script Error: PARSE - unexpected end of rule after: change'),
    ('b: "x" parse "abc" [:b]', '*** Script Error: PARSE - get-word refers to a different series! :b'),
    ('b: 5 parse "abc" [:b]', '*** Script Error: PARSE - get-word refers to a different series! :b'),
    ('parse "abc" [into ["a"]]', '*** Script Error: PARSE - input must be of any-block! type: "abc"'),
    ('parse "abc" [integer!]', '*** Script Error: PARSE - matching by datatype not supported for any-string! input'),
    ('parse "abc" [any-string!]', '*** Script Error: PARSE - matching by datatype not supported for any-string! input'),
    ('parse "a" [keep skip]', '*** Script Error: PARSE - KEEP is used without a wrapping COLLECT'),
    ('r: [r] parse "a" r', '*** Script Error: PARSE - stack limit reached'),
    ('s: "abc" parse s [collect into s [keep skip]]', '*** Script Error: PARSE - COLLECT INTO/AFTER invalid series! argument'),
    ('parse "abc" [collect into x5 [keep skip]]', '*** Script Error: PARSE - invalid rule or usage of rule: x5'),
    ('x: 5 parse "abc" [collect into x [keep skip]]', '*** Script Error: PARSE - COLLECT INTO/AFTER expects a series! of compatible datatype'),
    ('x: #{00} parse "abc" [collect after x [keep skip]]', '*** Script Error: PARSE - COLLECT INTO/AFTER expects a series! of compatible datatype'),
    ('x: "" parse [a] [collect into x [keep skip]]', '*** Script Error: PARSE - COLLECT INTO/AFTER expects a series! of compatible datatype'),
    ('parse "abc" [while [opt "x"]]', '*** Script Error: PARSE - infinite recursion at rule: [opt "x"]'),
    ('parse "a" [insert zz]', '*** Script Error: zz has no value'),
    ('parse "a" [change skip zz]', '*** Script Error: zz has no value'),
]


with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "case.zel")
    for script, want in CASES:
        with open(path, "w", encoding="utf-8") as f:
            f.write("Zel []\n" + script + "\n")
        r = subprocess.run([ZEL, path], capture_output=True, timeout=60)
        lines = r.stdout.decode("utf-8", "replace").splitlines()
        got = lines[0] if lines else ""
        check(script, got == want and r.returncode != 0, f"got {got!r} (status {r.returncode}), want {want!r}")

finish()
