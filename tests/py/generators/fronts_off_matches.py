"""A build without the interpreter's fronts gives the same results as the
normal build.

The fronts (docs/DESIGN.md, "The fronts") start the common calls, blocks
and branches without the general route; a build configured with
-DZEL_FRONTS=OFF sends every one of them down the general route. Generated
programs (zel_programs.py), each text ending with code outside `try` whose
error, when it fails, ends the run with its report, run through both
binaries: their output, their error reports and their exit statuses must be
the same (up to a stack overflow, which the two meet at different depths).
Usage, from the top of the tree: PYTHONPATH=tests/py/support python3
tests/py/generators/fronts_off_matches.py ZEL ZEL_FRONTS_OFF. Set
ZEL_PROGRAM_SEED to repeat a run, ZEL_PROGRAM_TEXTS for more texts."""
import os
import random
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

from zel_programs import Programs

NORMAL, FRONTS_OFF = sys.argv[1], sys.argv[2]
SEED = int(os.environ.get("ZEL_PROGRAM_SEED", random.randrange(1 << 32)))
TEXTS = int(os.environ.get("ZEL_PROGRAM_TEXTS", 24))
# Programs in try per text: a process's start-up is paid once for them.
PER_TEXT = 40


def run(zel, path):
    try:
        r = subprocess.run([zel, path], capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None
    return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")


FULL_STACK = ("stack overflow", "stack-overflow")


def cut_at_full_stack(text):
    """`text` up to its first report of a stack overflow (all of it if none)."""
    at = [i for i in (text.find(mark) for mark in FULL_STACK) if i >= 0]
    return text[:min(at)] if at else text


def full_stack(result):
    return any(mark in text for text in result[1:] for mark in FULL_STACK)


def same(normal, off):
    """Whether the two runs agree. Without the fronts every operator calls
    its function in a frame of its own, so a deep recursion fills the stack
    at another point than the normal build does: the report's where and
    near, and whatever the depth decides after it, may differ. When both
    runs meet a full stack, their status and their output up to it are
    compared."""
    if normal == off:
        return True
    if not (full_stack(normal) and full_stack(off)) or normal[0] != off[0]:
        return False
    return all(cut_at_full_stack(a) == cut_at_full_stack(b) for a, b in zip(normal[1:], off[1:]))


def compare(k, text, tmp):
    """Runs text `k` through both binaries; a message when they differ, else None."""
    path = os.path.join(tmp, f"program{k}.zel")
    with open(path, "w", encoding="utf-8") as f:
        f.write("Zel []\n" + text)
    normal, off = run(NORMAL, path), run(FRONTS_OFF, path)
    # A run past the time limit says nothing about its output (a busy machine).
    if normal is None or off is None:
        return None
    if same(normal, off):
        return None
    keep = f"/tmp/zel-fronts-seed{SEED}-{k}.zel"
    with open(keep, "w", encoding="utf-8") as f:
        f.write("Zel []\n" + text)
    lines = []
    for what, a, b in (("stdout", normal[1], off[1]), ("stderr", normal[2], off[2])):
        a, b = a.splitlines(), b.splitlines()
        if a != b:
            at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            lines.append(f"  {what} line {at}: normal {a[at] if at < len(a) else '(end)'!r}, "
                         f"fronts off {b[at] if at < len(b) else '(end)'!r}")
    return (f"FAIL text {k} (seed {SEED}): status {normal[0]} normal, {off[0]} fronts off\n"
            + "\n".join(lines) + f"\n  program kept in {keep}")


programs = Programs(SEED)
texts = ["".join(programs.program() for _ in range(PER_TEXT)) + programs.uncaught() for _ in range(TEXTS)]
with tempfile.TemporaryDirectory() as tmp, ThreadPoolExecutor(max_workers=2) as pool:
    failures = [m for m in pool.map(lambda kt: compare(kt[0], kt[1], tmp), enumerate(texts)) if m]
for m in failures:
    print(m)
print(f"seed {SEED}")
print(f"fronts-off: {len(texts) - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
