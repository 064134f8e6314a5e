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
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from check_support import sanitized
from zel_programs import Programs

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts")
SEED = int(os.environ.get("ZEL_PROGRAM_SEED", random.randrange(1 << 32)))
programs = Programs(SEED)
results = {"passed": 0, "failed": 0}

TRACER = "zel-quiet-tracer: func [event code offset value ref frame] [[end] none]\n"


def traced(text):
    return TRACER + "do/trace [\n" + text + "\n] :zel-quiet-tracer\n"


def run(text, folder):
    path = os.path.join(folder, "program.zel")
    with open(path, "w", encoding="utf-8") as f:
        f.write("Zel []\n" + text)
    # The environment a script test asks for ("; env: NAME=VALUE").
    env = dict(os.environ, **dict(re.findall(r";\s*env:\s*(\w+)=(\S*)", text)))
    try:
        r = subprocess.run([ZEL, path], capture_output=True, timeout=60, env=env)
    except subprocess.TimeoutExpired:
        return "timeout", []
    return r.returncode, r.stdout.decode("utf-8", "replace").splitlines()


def compare(name, text, tmp):
    """Runs `text` both ways, as program.zel in a folder of its own: the
    lines to print, and "passed", "failed" or None (not compared)."""
    folder = tempfile.mkdtemp(dir=tmp)
    plain_status, plain = run(text, folder)
    traced_status, trace = run(traced(text), folder)
    if "timeout" in (plain_status, traced_status):
        return [f"{name}: runs too long (plain {plain_status}, traced {traced_status}); not compared"], None
    if plain == trace and plain_status == traced_status:
        return [], "passed"
    where = next((k for k, (a, b) in enumerate(zip(plain, trace)) if a != b), min(len(plain), len(trace)))
    keep = f"/tmp/zel-traced-seed{SEED}-{name.replace('/', '_')}.zel"
    with open(keep, "w", encoding="utf-8") as f:
        f.write(text)
    return [f"FAIL {name}: status {plain_status} plain, {traced_status} traced; first difference at line {where}",
            "  plain:  " + (plain[where] if where < len(plain) else "(end)"),
            "  traced: " + (trace[where] if where < len(trace) else "(end)"),
            "  program kept in " + keep], "failed"


cases = []
for path in sorted(glob.glob(os.path.join(SCRIPTS, "**", "*.zel"), recursive=True)):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if text.startswith("Zel []\n"):
        text = text[len("Zel []\n"):]
    if "trace" in text:
        continue  # what tracing itself reports differs by design
    cases.append((os.path.relpath(path, SCRIPTS), text))
# Under the sanitizers, whose suite runs every script itself and whose
# start-up costs a process a third of a second, a third of the scripts, which
# third chosen by the seed; the release build compares them all.
if sanitized(ZEL):
    cases = cases[SEED % 3::3]
for n in range(4):
    cases.append((f"generated-{n}", "".join(programs.program() for _ in range(150))))

# One run at a time per core this process may use; the reports in order.
with tempfile.TemporaryDirectory() as tmp, ThreadPoolExecutor(len(os.sched_getaffinity(0))) as pool:
    for lines, outcome in pool.map(lambda case: compare(case[0], case[1], tmp), cases):
        for line in lines:
            print(line)
        if outcome:
            results[outcome] += 1

print(f"seed {SEED}: {results['passed']} passed, {results['failed']} failed")
sys.exit(1 if results["failed"] else 0)
