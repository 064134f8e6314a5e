"""The preprocessor's reports, each in a script named on the command line:
the exact lines printed, nothing of the script run, and exit status 1 (a
script stopped by a report fails, as one stopped by an uncaught error does).
Also the same report from a script run by do, under --catch (the console
goes on after "(halted)"), and at the prompt of a terminal (back at ">> ")."""
import os
import subprocess
import sys
import tempfile

import pexpect

from check_support import check, finish, script_writer

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
CACHE = tempfile.mkdtemp(prefix="zel-preproc-")
ENV = dict(os.environ, XDG_CACHE_HOME=CACHE, TERM="xterm")
# Under collector stress a collection at every 50th safe point, and at
# every 2000th for the endless expansions, which run to their limits.
LONG_ENV = dict(ENV)
if ENV.get("ZEL_GC_STRESS"):
    ENV["ZEL_GC_STRESS"] = str(max(int(ENV["ZEL_GC_STRESS"]), 50))
    LONG_ENV["ZEL_GC_STRESS"] = str(max(int(ENV["ZEL_GC_STRESS"]), 2000))

SYNTAX = "*** Preprocessor Error: Syntax error"

# (name, code after the header, lines printed). Each script prints "ran"
# first and "end" last: the report comes before any of it runs. A syntax
# error's Where runs up to the value found where another was wanted (the
# next line's print, when the directive lacks a value at its end).
CASES = [
    ("#if without its block", "#if true", [SYNTAX, "*** Where: #if true print"]),
    ("#if with a word for its block", "#if true x", [SYNTAX, "*** Where: #if true x"]),
    ("#either without its else", "#either true [a]", [SYNTAX, "*** Where: #either true [a] print"]),
    ("#switch without cases", "#switch 1 x", [SYNTAX, "*** Where: #switch 1 x"]),
    ("#case without a block", "#case x", [SYNTAX, "*** Where: #case x"]),
    ("#case condition without body", "#case [true a]", [SYNTAX, "*** Where: #case [true a]"]),
    ("#do without a block", "#do 1", [SYNTAX, "*** Where: #do 1"]),
    ("#do keep without a block", "#do keep", [SYNTAX, "*** Where: #do keep print"]),
    ("#local without a block", "#local x", [SYNTAX, "*** Where: #local x"]),
    ("#trace with a wrong word", "#trace maybe", [SYNTAX, "*** Where: #trace maybe"]),
    ("#process with a number", "#process 1", [SYNTAX, "*** Where: #process 1"]),
    ("#include without a file", "#include 12", [SYNTAX, "*** Where: #include 12"]),
    ("#include-binary of a word", "#include-binary x", [SYNTAX, "*** Where: #include-binary x"]),
    ("#macro with does", "#macro f: does [1]", [SYNTAX, "*** Where: #macro f: does"]),
    ("#macro named by a number", "#macro 1 func [] []", [SYNTAX, "*** Where: #macro 1"]),
    ("#macro without a body", "#macro f: func []", [SYNTAX, "*** Where: #macro f: func [] print"]),
    ("pattern macro of one argument", "#macro [x] func [a] [a]",
     ["*** Macro Error: invalid specification", "*** Where: [x] func [a]"]),
    ("pattern macro with an empty rule", "#macro [] func [s e] [s]",
     ["*** Macro Error: invalid specification", "*** Where: [] func [s e]"]),
    ("named macro with a number in its spec", "#macro f: func [a 1] [a]",
     ["*** Macro Error: invalid specification", "*** Where: f: func [a 1]"]),
    ("unknown refinement", "#macro f: func [a /fast] [a] f/slow 1",
     ["*** Macro Error: unknown refinement", "*** Where: f/slow"]),
    ("no value returned", "#macro f: func [] [print 'side] f",
     ["side", "*** Macro Error: no value returned by f macro", ""]),
    ("manual macro not returning a position", "#macro [integer!] func [[manual] s e] [42] 1",
     ["*** Macro Error: [manual] macro not returning a position", "*** Where: [func [[manual] s e][42] s e]"]),
    ("error in #if code", "#if 1 / 0 [a]",
     ["*** Preprocessor Error in #if", "*** Math Error: attempt to divide by zero", "*** Where: #if",
      "*** Near : 1 / 0"]),
    ("error in #do code", "#do [nothing-here]",
     ["*** Preprocessor Error in #do", "*** Script Error: nothing-here has no value", "*** Where: #do",
      "*** Near : nothing-here"]),
    ("error in a macro", "#macro f: func [x] [x / 0] f 1",
     ["*** Preprocessor Error in #macro", "*** Math Error: attempt to divide by zero", "*** Where: #macro",
      "*** Near : x / 0"]),
    # Rewrites that never end are stopped.
    ("pattern macro matching its result", "#macro ['x] func [s e] ['x] x",
     ["*** Macro Error: expansion does not end", "*** Where: x"]),
    ("named macro calling itself", "#macro f: func [] [[f]] f",
     ["*** Macro Error: expansion does not end", "*** Where: f"]),
    ("macro growing without end", "#macro f: func [] [[a f]] f",
     ["*** Macro Error: expansion does not end", "*** Where: f"]),
    ("two macros undoing each other", "#macro ['y 'z] func [s e] [[x]] #macro x: func [] [[y z]] x",
     ["*** Macro Error: expansion does not end", "*** Where: y z"]),
    ("#do keep giving its own directive", "#do [d: [#do keep [d]]] #do keep [d]",
     ["*** Macro Error: expansion does not end", "*** Where: #do"]),
    ("manual macro staying in place", "#macro [integer!] func [[manual] s e] [s] 1",
     ["*** Macro Error: expansion does not end", "*** Where: 1"]),
    ("macro calls nested in arguments without end", "#macro g: func [x] [x] #macro f: func [] [[f]] g f",
     ["*** Macro Error: expansion does not end", "*** Where: f"]),
]


def run(args, stdin=b"", env=ENV):
    r = subprocess.run([ZEL, *args], input=stdin, capture_output=True, timeout=120, env=env)
    return r.returncode, r.stdout.decode("utf-8", "replace").splitlines()


with tempfile.TemporaryDirectory() as tmp:
    script = script_writer(tmp)

    for n, (name, code, want) in enumerate(CASES):
        path = script(f"case{n}.zel", f'Zel []\nprint "ran"\n{code}\nprint "end"\n')
        status, out = run([path], env=LONG_ENV if "expansion does not end" in want[0] else ENV)
        check(name, (status, out) == (1, want), repr((status, out)))

    # A report in a script run by do stops the script that ran it, too.
    inner = script("inner.zel", "Zel []\n#if true\n")
    outer = script("outer.zel", f'Zel []\nprint "outer runs"\ndo %{os.path.basename(inner)}\nprint "not here"\n')
    status, out = run([outer])
    check("report under do", (status, out) == (1, ["outer runs", SYNTAX, "*** Where: #if true"]),
          repr((status, out)))
    status, out = run([script("expand.zel", 'Zel []\nprint "runs"\ndo/expand "#if true"\nprint "not here"\n')])
    check("report under do/expand", (status, out) == (1, ["runs", SYNTAX, "*** Where: #if true"]),
          repr((status, out)))

    # --catch: the report, "(halted)", and the console reads its input.
    status, out = run(["--catch", script("caught.zel", "Zel []\nprint 1\n#if true\n")], b'print "next"\n')
    check("--catch", (status, out) == (0, [SYNTAX, "*** Where: #if true", "(halted)", "next"]),
          repr((status, out)))

# At the prompt: the report, "(halted)", and the prompt again, the session
# as it was; the shell command expand shows an expansion.
p = pexpect.spawn(ZEL, dimensions=(24, 100), encoding="utf-8", timeout=20, env=ENV)
p.delaybeforesend = None
p.expect_exact(">> ")


def answer(line):
    p.send(line + "\r")
    p.expect_exact(">> ")
    return p.before.replace("\r\n", "\n").split("\n", 1)[-1]


answer("kept: 5")
got = answer("do/expand [#if true]")
check("prompt: syntax error", got == SYNTAX + "\n*** Where: #if true\n(halted)\n", repr(got))
got = answer("do/expand [#macro f: func [] [[f]] f]")
check("prompt: endless expansion", got == "*** Macro Error: expansion does not end\n*** Where: f\n(halted)\n", repr(got))
got = answer("do/expand [#do [1 / 0]]")
check("prompt: error in #do", got.startswith("*** Preprocessor Error in #do\n*** Math Error") and
      got.endswith("(halted)\n"), repr(got))
got = answer("kept + 1")
check("prompt: session kept", got == "== 6\n", repr(got))
got = answer("do/expand [#if 1 < 2 [kept * 2]]")
check("prompt: do/expand", got == "== 10\n", repr(got))
got = answer("expand [#if true [a] #do keep [1 + 2]]")
check("prompt: expand", got == "[a 3]\n== [a 3]\n", repr(got))
p.sendeof()
p.expect(pexpect.EOF)

finish()
