"""The guided tracer keeps count of the levels and the calls of the code it
does not show (function bodies, blocks made elsewhere) without running its
collector for their events. What it shows must be what the collector, run
for every such event, keeps: each program is traced both ways, in two runs
of the same script, the second with that short way turned off, and the two
outputs must be the same line for line. Each program is traced with an
inspector that prints the whole state it sees at each event (the call path,
the open hidden frames, the saved levels, the depths and the fetched
values), then by trace and trace/all themselves.

The programs: a table of code handed to functions that run it inside their
bodies, left by errors, throws, breaks, returns and exits from any depth,
nested past the indent's wrap, with anonymous, path and refinement calls
and tracing switched off and on inside; and generated programs
(zel_programs.py). Set ZEL_PROGRAM_SEED to repeat a run."""
import os
import random
import subprocess
import sys
import tempfile

from check_support import check, finish, sanitized
from zel_programs import Programs

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SEED = int(os.environ.get("ZEL_PROGRAM_SEED", random.randrange(1 << 32)))
ENV = dict(os.environ)
# Every event of the reference run calls the collector: under stress the
# runs collect at every 20th safe point, and trace fewer programs.
STRESSED = bool(ENV.get("ZEL_GC_STRESS"))
if STRESSED:
    ENV["ZEL_GC_STRESS"] = str(max(int(ENV["ZEL_GC_STRESS"]), 20))

DEFINITIONS = """
tf: func [b] [do b]
tk: func [b] [try [do b] 9]
tl: func [b] [loop 2 [do b] 7]
tr: func [x] [if x > 1 [loop 2 [if x [return x * 2]]] 0]
te: func [x] [if x > 1 [exit] x]
tb: func [b] [while [true] [do b break] 5]
tc: func [b] [catch [do b 1]]
tp: func [b /twice] [either twice [do b do b] [do b]]
to-obj: make object! [m: func [b] [tf b] n: func [x] [x + 1]]
tw: func [b] [trace false tf [1 + 1] trace true do b]
tq: func [b] [to-obj/m b]
ta: func [b] [do func [c] [tf c] b]
tg: func [b] [tp/twice b]
tz: func [b] [do reduce [:tf b]]
tn: func [b c] [try [do b] do c]
tt: func [b c] [catch [do b] tl c]
"""

# Code that leaves hidden frames and levels in every way there is.
TABLE = [
    "tk [1 / 0] tk [2 + 2]",
    "tf [tf [1 + 1]]",
    "tk [tf [3 * 3]]",
    "catch [tf [loop 1 [tf [throw 3]]]] tf [4 + 4]",
    "tk [tf [1 / 0]] tf [5 + 5]",
    "tf [tf [tf [tf [tf [tf [tf [tf [tf [tf [tf [tf [6]]]]]]]]]]]]",
    "tl [tf [7 + 7]] tl [tk [tf [1 / 0]]]",
    "tr 3 tr 1 tf [tr 5] te 3 te 0 tf [te 2]",
    "tb [tf [8]] tb [tb [tf [9 + 9]]]",
    "tc [tf [throw 10]] tc [tc [tf [throw 11] 12]] tc [13]",
    "tp/twice [tf [14]] to-obj/m [15 + 1] to-obj/n 16",
    "do func [b] [tf b] [17] apply :tp [[18] true] (tf [(tf [19])])",
    "tw [20 + 1] tf [tw [tf [21]]]",
    "try [tf [tk [tf [do make error! {no}]]]] tf [22]",
    "foreach v [1 2] [tf [tk [v * 10]]] repeat i 2 [tl [i]]",
    "x1: tf [tf [1 / 0]]",
    "tq [23] tf [tq [tq [24]]] ta [25] tf [ta [ta [26]]] tg [tg [27]] tz [tz [27]]",
    "tn [1 / 0] [2 + 2] tn [tf [1 / 0]] [tf [3]] tf [tn [tn [1 / 0] [1 / 0]] [tf [28]]]",
    "tt [throw 1] [29] tt [tf [throw 2]] [tf [30]] tf [tt [tl [throw 3]] [tt [31] [32]]]",
]

HARNESS = """
zel-tracers: system/tools/tracers
zel-probe: func [data event code offset value ref frame] [
    print [
        event offset frame mold data/path mold data/hidden length? data/stack
        data/level-in-scope? data/func-depth data/expr-depth mold data/fetched' mold data/pushed'
    ]
]
zel-run: func [code /local r] [
    foreach all? [false true] [
        set/any 'r try [zel-tracers/guided-trace :zel-probe copy/deep code all? false false]
        if error? :r [print ["error" r/id]]
    ]
    set/any 'r try [trace copy/deep code]
    if error? :r [print ["error" r/id]]
    set/any 'r try [trace/all copy/deep code]
    if error? :r [print ["error" r/id]]
]
"""

# The reference run: trace-scope as the library calls it, with no levels
# followed by it, whatever the guided tracer asks.
PLAIN = """
zel-scope: bind 'trace-scope first body-of :trace
zel-plain-scope: get zel-scope
zel-plain-used: false
set zel-scope func [blocks /levels state] [zel-plain-used: true zel-plain-scope blocks]
"""


def script(programs, plain):
    text = "Zel []\n" + (PLAIN if plain else "") + DEFINITIONS + HARNESS
    text += "".join(f"print {{== {n}}}\nzel-run [\n{p}\n]\n" for n, p in enumerate(programs))
    if plain:
        text += 'print ["plain route taken:" zel-plain-used]\n'
    return text


def run(programs, plain, folder):
    path = os.path.join(folder, "plain.zel" if plain else "followed.zel")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script(programs, plain))
    r = subprocess.run([ZEL, path], capture_output=True, timeout=120, env=ENV)
    return r.returncode, r.stdout.decode("utf-8", "replace").splitlines()


def compare(name, programs, folder):
    status, followed = run(programs, False, folder)
    plain_status, plain = run(programs, True, folder)
    check(f"{name}: the reference run traces with no levels followed",
          plain[-1:] == ["plain route taken: true"], plain[-1:])
    plain = plain[:-1]
    check(f"{name}: both runs end alike", status == plain_status == 0, (status, plain_status))
    where = next((k for k, (a, b) in enumerate(zip(followed, plain)) if a != b), min(len(followed), len(plain)))
    check(f"{name}: the same lines", followed == plain,
          f"first difference at line {where}:\n  followed: "
          + (followed[where] if where < len(followed) else "(end)")
          + "\n  plain:    " + (plain[where] if where < len(plain) else "(end)"))
    return followed


programs = Programs(SEED)
# The memory a collection frees differs between the two ways: the programs'
# junk gives none instead.
generated = [programs.program().replace("recycle]", "recycle none]") for _ in range(10 if STRESSED or sanitized(ZEL) else 40)]
with tempfile.TemporaryDirectory() as tmp:
    lines = compare("table", TABLE, tmp)
    # The table's programs do reach the hidden code's levels: some lines
    # come from code run inside a function's body, under its call path.
    check("table: code inside bodies shown", any("`TK/TRY/DO/TF/DO//`" in line for line in lines))
    compare(f"generated (seed {SEED})", generated, tmp)
finish()
