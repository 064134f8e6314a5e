"""Image pixels live outside the series frames, but count toward the
collector's trigger: a loop making and dropping 10,000 images of
1000 x 1000 pixels (4 MB each, 40 GB in all) peaks where 200 of them did,
a few images' worth above the start. The script reports its own peak
from /proc/self/status."""
import os
import resource
import subprocess
import sys
import tempfile

from check_support import check, finish, sanitized

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
MB = 1 << 20

SCRIPT = """Zel []
kb: func [name] [foreach line read/lines %/proc/self/status [if find/match line name [return pick load skip line 7 1]]]
print kb "VmHWM:"
loop 200 [make image! 1000x1000]
print kb "VmHWM:"
loop 9800 [make image! 1000x1000]
print kb "VmHWM:"
"""

if sanitized(ZEL):
    print("skipped under the sanitizers")
    finish()

with tempfile.TemporaryDirectory() as tmp:
    script = os.path.join(tmp, "s.zel")
    with open(script, "w") as f:
        f.write(SCRIPT)
    # (What is measured is the pixels, not collector stress's copies.)
    env = {k: v for k, v in os.environ.items() if k != "ZEL_GC_STRESS"}
    # A cap on address space, so that pixels left uncollected end the run
    # with no-memory rather than taking the machine's memory.
    cap = 3 << 30
    p = subprocess.run([ZEL, script], capture_output=True, timeout=120, env=env,
                       preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (cap, cap)))
    peaks = [int(x) * 1024 for x in p.stdout.decode().split()]
    check("the loop runs", p.returncode == 0 and len(peaks) == 3, p.stderr.decode()[-300:])
    if len(peaks) == 3:
        start, early, late = peaks
        check("a few images above the start", early - start < 40 * MB, f"{(early - start) // MB} MiB")
        check("flat over 10,000 images", late - early < 8 * MB, f"{(late - early) // MB} MiB more")
finish()
