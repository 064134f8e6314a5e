"""Out of memory is an error, never an abort: under a cap on address space
(RLIMIT_AS, as `ulimit -v` sets it) reading an endless source grows a
buffer until the system refuses; that is the no-memory error, which try
takes as a value (the script goes on) and which, uncaught, is reported as
any error with status 1. Nothing ends in terminate (SIGABRT) or in the
runtime's failure report."""
import os
import resource
import subprocess
import sys
import tempfile

from check_support import check, finish, sanitized

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
CAP = 800 * 1024 * 1024  # room to start (the runtime's stack is reserved), little more


def capped():
    resource.setrlimit(resource.RLIMIT_AS, (CAP, CAP))


def run(body):
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("Zel []\n" + body + "\n")
    try:
        r = subprocess.run([ZEL, f.name], capture_output=True, timeout=60, preexec_fn=capped)
        return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")
    finally:
        os.unlink(f.name)


if sanitized(ZEL):
    print("skipped under the sanitizers")
    finish()

for source in ["read/binary %/dev/urandom", "read/lines %/dev/zero", 'call/output "cat /dev/zero" make string! 0']:
    result = run(f"r: try [{source}]\nprint [r/type r/id]\nprint {{alive}}")
    check(f"caught: {source}", result == (0, "internal no-memory\nalive\n", ""), repr(result))

result = run('print "before"\nread/binary %/dev/urandom\nprint "after"')
check("uncaught", result == (1, "before\n*** Internal Error: not enough memory\n*** Where: read\n"
                                "*** Near : read/binary %/dev/urandom print \"after\"\n", ""), repr(result))

finish()
