"""Tab and Shift-Tab from every face of random window trees (fields, texts,
hidden and disabled fields, panels with and without the focusable flag,
tab-panels with one to three pages), against the walk modelled in Python
from the same rules. The run has a time limit: every walk must end, also
in windows with no focusable face at all."""
import os
import random
import subprocess
import sys
import tempfile

from check_support import check, finish
from focus_model import random_spec, to_zel, walks

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
ENV = dict(os.environ)
if ENV.get("ZEL_GC_STRESS"):
    ENV["ZEL_GC_STRESS"] = str(max(int(ENV["ZEL_GC_STRESS"]), 100))

rng = random.Random(54)
specs = [random_spec(rng) for _ in range(200)]
mark = "=#=#="
body = "".join(f'print "{mark}"\nprint-walks {to_zel(s)}\n' for s in specs)
with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False, encoding="utf-8") as f:
    f.write(f"Zel []\ndo %{ROOT}/tests/view/stub-platform.zel\ndo %{ROOT}/tests/view/focus-trees.zel\n{body}")
try:
    run = subprocess.run([ZEL, f.name], capture_output=True, timeout=60, env=ENV)
    out = run.stdout.decode("utf-8", "replace")
except subprocess.TimeoutExpired:
    out = None
finally:
    os.unlink(f.name)

check("every walk ends", out is not None, "the script did not end within its time limit")
if out is not None:
    got = out.split(mark + "\n")[1:]
    check("one answer a tree", len(got) == len(specs), out[-2000:])
    for spec, text in zip(specs, got):
        want = walks(spec)
        check(to_zel(spec), text.splitlines() == want, f"\n got: {text.splitlines()}\nwant: {want}")
finish()
