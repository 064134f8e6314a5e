"""PARSE's errors, each raised by a small script: the report's first line.

Each case runs as a script of its own, since an uncaught error ends it.
"""
import os
import subprocess
import sys
import tempfile

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
results = {"passed": 0, "failed": 0}

# (script, the report's first line)
CASES = [
    ('parse "aaa" [3 2 "a"]', '*** Script Error: parse-rule 3'),
    ('parse "a" [2]', '*** Script Error: parse-rule 2'),
    ('parse "a" [1 2]', '*** Script Error: parse-rule 1'),
    ('parse "a" [a/b]', '*** Script Error: parse-rule a/b'),
    ('parse "a" [to 1.5]', '*** Script Error: parse-rule 1.5'),
    ('z: 1 parse "a" [zz]', '*** Script Error: parse-rule zz'),
    ('w: \'x parse "a" [w]', '*** Script Error: parse-rule x'),
    ('parse "a" [change]', '*** Script Error: parse-rule change'),
    ('parse "a" [-1 "a"]', '*** Script Error: out-of-range -1'),
    ('parse "a" [1 -2 "a"]', '*** Script Error: out-of-range -2'),
    ('parse "a" [any]', '*** Script Error: parse-end any'),
    ('parse "a" [some]', '*** Script Error: parse-end some'),
    ('parse "a" [opt]', '*** Script Error: parse-end opt'),
    ('parse "a" [while]', '*** Script Error: parse-end while'),
    ('parse "a" [to]', '*** Script Error: parse-end to'),
    ('parse "a" [thru]', '*** Script Error: parse-end thru'),
    ('parse "a" [copy x]', '*** Script Error: parse-end copy'),
    ('parse "a" [set x]', '*** Script Error: parse-end set'),
    ('parse "a" [copy "a"]', '*** Script Error: parse-end copy'),
    ('parse "a" [not]', '*** Script Error: parse-end not'),
    ('parse "a" [ahead]', '*** Script Error: parse-end ahead'),
    ('parse "a" [remove]', '*** Script Error: parse-end remove'),
    ('parse "a" [insert]', '*** Script Error: parse-end insert'),
    ('parse "a" [if]', '*** Script Error: parse-end if'),
    ('parse "a" [if "a"]', '*** Script Error: parse-end if'),
    ('parse "a" [quote]', '*** Script Error: parse-end quote'),
    ('parse "a" [case]', '*** Script Error: parse-end case'),
    ('parse [a] [into]', '*** Script Error: parse-end into'),
    ('parse [a] [into "a"]', '*** Script Error: parse-end into'),
    ('parse "a" [collect]', '*** Script Error: parse-end collect'),
    ('parse "a" [collect set]', '*** Script Error: parse-end collect'),
    ('parse "a" [collect [keep]]', '*** Script Error: parse-end keep'),
    ('parse "a" [change skip]', '*** Script Error: parse-end change'),
    ('b: "x" parse "abc" [:b]', '*** Script Error: parse-invalid-ref :b'),
    ('b: 5 parse "abc" [:b]', '*** Script Error: parse-invalid-ref :b'),
    ('parse "abc" [into ["a"]]', '*** Script Error: parse-block "abc"'),
    ('parse "abc" [integer!]', '*** Script Error: parse-unsupported'),
    ('parse "abc" [any-string!]', '*** Script Error: parse-unsupported'),
    ('parse "a" [keep skip]', '*** Script Error: parse-keep'),
    ('r: [r] parse "a" r', '*** Script Error: parse-stack'),
    ('s: "abc" parse s [collect into s [keep skip]]', '*** Script Error: parse-into-bad'),
    ('parse "abc" [collect into x5 [keep skip]]', '*** Script Error: parse-rule x5'),
    ('x: 5 parse "abc" [collect into x [keep skip]]', '*** Script Error: parse-into-type'),
    ('x: #{00} parse "abc" [collect after x [keep skip]]', '*** Script Error: parse-into-type'),
    ('x: "" parse [a] [collect into x [keep skip]]', '*** Script Error: parse-into-type'),
    ('parse "abc" [while [opt "x"]]', '*** Script Error: parse-infinite [opt "x"]'),
    ('parse "a" [insert zz]', '*** Script Error: no-value zz'),
    ('parse "a" [change skip zz]', '*** Script Error: no-value zz'),
]


def check(name, cond, detail=""):
    if cond:
        results["passed"] += 1
    else:
        results["failed"] += 1
        print(f"FAIL {name}: {detail}")


with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "case.zel")
    for script, want in CASES:
        with open(path, "w", encoding="utf-8") as f:
            f.write(script + "\n")
        r = subprocess.run([ZEL, path], capture_output=True, timeout=60)
        lines = r.stdout.decode("utf-8", "replace").splitlines()
        got = lines[0] if lines else ""
        check(script, got == want and r.returncode != 0, f"got {got!r} (status {r.returncode}), want {want!r}")

print(f"{results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
