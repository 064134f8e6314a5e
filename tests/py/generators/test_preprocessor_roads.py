"""The preprocessor seen whole:

- the same directives give the same code by expand-directives, by do/expand
  (whose job is none: its config is none), in a script started as
  `zel file` and in one run by `do %file`; a relative #include is read
  from the folder of the script that names it;
- code without directives comes back unchanged, the same series equal to a
  copy taken before, for programs of the random program generator;
- random soups of directives give a result or a report, never a crash or a
  hang (all fed to one console, where a report halts the entry only).
Set ZEL_PROGRAM_SEED to repeat a run."""
import os
import random
import subprocess
import sys
import tempfile

from check_support import check, finish, script_writer

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import program_fuzz  # noqa: E402

SEED = int(os.environ.get("ZEL_PROGRAM_SEED", random.randrange(1 << 32)))
CACHE = tempfile.mkdtemp(prefix="zel-preproc-")
ENV = dict(os.environ, XDG_CACHE_HOME=CACHE)
# Under collector stress a collection at every 50th safe point: the
# endless expansions run to their limits.
if ENV.get("ZEL_GC_STRESS"):
    ENV["ZEL_GC_STRESS"] = str(max(int(ENV["ZEL_GC_STRESS"]), 50))

# Each starts with #reset: the macros of one do not reach the next.
SNIPPETS = [
    "#if true [a] #if false [b] c",
    "#either 1 > 2 [x] [y] (#either true [p] [q])",
    "#switch 2 [1 [one] 2 [two]] #switch 9 [1 [one] #default [other]]",
    "#case [false [f] 1 = 1 [t]] #case [none [n]]",
    "#do [v: 5] #do keep [v * v] [#do keep [v + 1]]",
    "#macro sq: func [x] [x * x] sq 7 [sq 3] (sq sq 2)",
    "#macro ['dup skip] func [s e] [reduce [s/2 s/2]] dup z [dup (1)]",
    "#macro f: func [a /twice] [either twice [reduce [a a]] [a]] f 1 f/twice w",
    "#local [#macro l: func [] ['in] l] l",
    "#process off #if true [p] #process on #if true [q]",
    "#trace off #reset r",
    "(#do keep [1 + 1]) [#either true [(#if true [deep])] [no]]",
    "#if config [with-job] #if none? config [no-job]",
]


def block(snippet):
    return f"[#reset {snippet}]"


def run(path, timeout=60, stdin=b""):
    r = subprocess.run([ZEL, path], input=stdin, capture_output=True, timeout=timeout, env=ENV)
    return r.returncode, r.stdout.decode("utf-8", "replace").splitlines()


with tempfile.TemporaryDirectory() as tmp:
    script = script_writer(tmp)

    cases = "\n".join(block(s) for s in SNIPPETS)
    roads = {
        # #process off: the script's own start leaves the cases as written.
        "expand-directives": script("a.zel", f"Zel []\n#process off\nforeach code [\n{cases}\n] [print mold expand-directives code]\n"),
        "do/expand": script("b.zel", "Zel []\n#process off\nforeach code [\n"
                            + "\n".join(f"[quote {block(s)}]" for s in SNIPPETS)
                            + "\n] [print mold do/expand code]\n"),
        "zel file": script("c.zel", "Zel []\n" + "\n".join(f"print mold {block(s)}" for s in SNIPPETS) + "\n"),
        "do %file": script("d.zel", "Zel []\ndo %c.zel\n"),
    }
    out = {name: run(path) for name, path in roads.items()}
    base = out["expand-directives"]
    check("expand-directives runs", base[0] == 0 and len(base[1]) == len(SNIPPETS), repr(base))
    for name in ("zel file", "do %file"):
        check(f"{name} agrees", out[name] == base, repr(out[name]))
    # do/expand has no job: only the case that asks for one differs.
    want = (0, base[1][:-1] + ["[no-job]"])
    check("do/expand agrees", out["do/expand"] == want, repr(out["do/expand"]))
    check("job seen", base[1][-1] == "[with-job]", repr(base[1][-1:]))

    # #include in a script started from another folder: read from the
    # script's folder (the current one holds a decoy), as do reads it when
    # the code runs.
    os.mkdir(os.path.join(tmp, "sub"))
    script("lib.zel", "Zel []\n#macro twice: func [x] [reduce [x]]\n")
    script("sub/lib.zel", 'Zel []\n#macro twice: func [x] [reduce [x x]]\nprint "lib runs"\n')
    script("sub/main.zel", "Zel []\n#include %lib.zel\nprobe [twice a]\n")
    r = subprocess.run([os.path.abspath(ZEL), "sub/main.zel"], capture_output=True, timeout=60, env=ENV, cwd=tmp)
    got = (r.returncode, r.stdout.decode("utf-8", "replace").splitlines())
    check("#include from the command line", got == (0, ["lib runs", "[a a]"]), repr(got))

    # Generated programs, loaded, expanded and compared with their copies.
    checker = script("same.zel", """Zel []
n: 0
foreach file read %progs/ [
    ; A program whose random text the lexer refuses is left out.
    unless error? code: try [load/all read rejoin [%progs/ file]] [
        n: n + 1
        before: copy/deep code
        after: expand-directives code
        unless all [same? after code  equal? code before] [print ["changed:" file]]
    ]
]
print n > 20
""")
    os.mkdir(os.path.join(tmp, "progs"))
    rng = random.Random(SEED)
    for n in range(40):
        with open(os.path.join(tmp, "progs", f"p{n}.zel"), "w", encoding="utf-8") as f:
            f.write(program_fuzz.program(rng.randrange(1 << 30)))
    got = run(checker)
    check(f"programs unchanged (seed {SEED})", got == (0, ["true"]), repr(got))

    # Soups: directives, their arguments and plain values at random, nested.
    ATOMS = ["#if", "#either", "#switch", "#case", "#do", "#do keep", "#local", "#reset",
             "#trace off", "#process", "#process off", "#process on", "#macro", "#include",
             "#include-binary", "#default", "#system", "routine", "keep", "on", "off",
             "true", "false", "none", "1", "2", "x", "y", "'x", "f:", "g:", "func", "function",
             "[s e]", "[x]", "[]", "[[manual] s e]", "[manual]", "[reduce [s]]", "[[x]]", "['x]",
             "(1 + 2)", "config", "f", "g", "f/a", "%none.zel", '"s"', "s", "e", "[1 [a] #default [b]]"]

    def soup(r, depth=0):
        parts = []
        for _ in range(r.randint(1, 8)):
            k = r.random()
            if depth < 3 and k < .15:
                parts.append("[" + soup(r, depth + 1) + "]")
            elif depth < 3 and k < .2:
                parts.append("(" + soup(r, depth + 1) + ")")
            else:
                parts.append(r.choice(ATOMS))
        return " ".join(parts)

    soups = [soup(rng) for _ in range(300)]
    lines = "".join(f"print [{n} mold/flat expand-directives/clean [{s}]]\n" for n, s in enumerate(soups))
    lines += 'print "soups done"\n'
    r = subprocess.run([ZEL], input=lines.encode(), capture_output=True, timeout=120, env=ENV)
    text = r.stdout.decode("utf-8", "replace")
    check(f"soups end (seed {SEED})", r.returncode == 0 and text.rstrip().endswith("soups done"),
          repr((r.returncode, text[-500:], r.stderr[-500:])))
    check(f"soups fail cleanly (seed {SEED})", "*** Runtime Error" not in text and not r.stderr,
          repr(([line for line in text.splitlines() if "Runtime" in line][:5], r.stderr[-500:])))

finish()
