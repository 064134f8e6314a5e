"""trace at the console fed on a pipe (no terminal: 80 columns), the
whole output compared: the trace lines, then the console's own result."""
import os
import subprocess
import sys
import tempfile

from check_support import check, finish

ZEL = os.path.join(sys.argv[1], "zel")
ENV = dict(os.environ, XDG_CACHE_HOME=tempfile.mkdtemp(prefix="zel-trace-"))
# Under collector stress each traced event runs the tracer's safe points:
# each run is collected at every 50th of them at most.
if os.environ.get("ZEL_GC_STRESS"):
    ENV["ZEL_GC_STRESS"] = str(max(int(os.environ["ZEL_GC_STRESS"]), 50))


def piped(text):
    r = subprocess.run([ZEL], input=text.encode(), capture_output=True, timeout=20, env=ENV)
    out = r.stdout.decode("utf-8", "replace").split("\n")
    return "\n".join(out[3:])  # after the banner


CASES = [
    ("assignment, then the value", "trace [x: 1 + 2]\nx\n",
     "  x: 1 + 2                           => 3\n== 3\n"),
    ("sub-expressions", "x: 3\ntrace/all [append [] x * 2]\n",
     "== 3\n"
     "  x                                  => 3\n"
     "  append [] 3 * 2                    => 6\n"
     "  append [] 6                        => [6]\n"),
    ("an error ends the run and is printed", "trace [1 / 0]\n",
     "  `/`\n"
     "  1 / 0                              => make error! [code: 402 type: 'math...\n"
     "*** Math Error: attempt to divide by zero\n*** Where: /\n*** Near : 1 / 0\n\n"),
    ("trace true and false at the prompt change nothing", "trace true\ntracing?\ntrace false\ntracing?\n",
     "== false\n== false\n"),
]
for name, text, want in CASES:
    got = piped(text)
    check(name, got == want, f"\n got  {got!r}\n want {want!r}")

finish()
