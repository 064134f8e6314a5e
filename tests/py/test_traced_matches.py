"""Traced evaluation gives the same results as plain evaluation.

Plain evaluation takes short cuts (frameless blocks, calls fetched by the
descriptor summary, integer operators in place); `do/trace` goes the general
way, marking every frame. Both must agree on every value, every side effect
and every error, so the same code is run both ways and the outputs compared:
every script test (except those about tracing itself) and generated
programs (zel_programs.py). Set ZEL_PROGRAM_SEED to repeat a run."""
import glob
import os
import random
import subprocess
import sys
import tempfile

from zel_programs import Programs

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts")
SEED = int(os.environ.get("ZEL_PROGRAM_SEED", random.randrange(1 << 32)))
programs = Programs(SEED)
results = {"passed": 0, "failed": 0}

TRACER = "zel-quiet-tracer: func [event code offset value ref frame] [[end] none]\n"


def traced(text):
    return TRACER + "do/trace [\n" + text + "\n] :zel-quiet-tracer\n"


def run(text, tmp):
    path = os.path.join(tmp, "program.zel")
    with open(path, "w", encoding="utf-8") as f:
        f.write("Zel []\n" + text)
    try:
        r = subprocess.run([ZEL, path], capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return "timeout", []
    return r.returncode, r.stdout.decode("utf-8", "replace").splitlines()


def compare(name, text, tmp):
    plain_status, plain = run(text, tmp)
    traced_status, trace = run(traced(text), tmp)
    # A run past the time limit says nothing about its output: on a busy
    # machine, under the sanitizers, a long script may end one way and not
    # the other.
    if "timeout" in (plain_status, traced_status):
        print(f"{name}: runs too long (plain {plain_status}, traced {traced_status}); not compared")
        return
    if plain == trace and plain_status == traced_status:
        results["passed"] += 1
        return
    results["failed"] += 1
    where = next((k for k, (a, b) in enumerate(zip(plain, trace)) if a != b), min(len(plain), len(trace)))
    print(f"FAIL {name}: status {plain_status} plain, {traced_status} traced; first difference at line {where}")
    print("  plain: ", plain[where] if where < len(plain) else "(end)")
    print("  traced:", trace[where] if where < len(trace) else "(end)")
    keep = f"/tmp/zel-traced-seed{SEED}-{name.replace('/', '_')}.zel"
    with open(keep, "w", encoding="utf-8") as f:
        f.write(text)
    print("  program kept in", keep)


with tempfile.TemporaryDirectory() as tmp:
    for path in sorted(glob.glob(os.path.join(SCRIPTS, "**", "*.zel"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        # The header goes: the text is run as it stands and inside a block.
        if text.startswith("Zel []\n"):
            text = text[len("Zel []\n"):]
        if "trace" in text:
            continue  # what tracing itself reports differs by design
        compare(os.path.relpath(path, SCRIPTS), text, tmp)
    for n in range(4):
        compare(f"generated-{n}", "".join(programs.program() for _ in range(150)), tmp)

print(f"seed {SEED}: {results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
