"""Standard output closed under a running script (`zel s.zel | head -1`):
the failed write raises the access error cannot-write, which ends an
endless printing loop. Uncaught, its report goes to standard error and the
status is 1; with standard error closed too, nothing more is written. A
try takes it as a value, as any error."""
import os
import subprocess
import sys
import tempfile

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")


def report(near):
    return ("*** Access Error: cannot write: %/dev/stdout\n*** Where: " + near.split()[0] +
            "\n*** Near : " + near + "\n")


def run_closed(body, close_stderr=False):
    """Runs a script whose reader takes the first line and closes the pipe;
    the status, that line and what went to standard error."""
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("Zel []\n" + body + "\n")
    p = subprocess.Popen([ZEL, f.name], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         preexec_fn=(lambda: os.close(2)) if close_stderr else None)
    first = p.stdout.readline()
    p.stdout.close()
    try:
        p.wait(timeout=20)
        err = p.stderr.read().decode()
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return "still running", first, ""
    finally:
        p.stderr.close()
        os.unlink(f.name)
    return p.returncode, first, err


for body, near in [
    ('forever [print "y"]', 'print "y"'),
    ('forever [prin "y^/"]', 'prin "y^/"'),
    ('loop 100000000 [print append/dup copy "" "x" 5000]', 'print append/dup copy "" "x" 5000'),
]:
    status, first, err = run_closed(body)
    check(f"closed output ends {body}", (status, err) == (1, report(near)), repr((status, first, err)))
    status, first, err = run_closed(body, close_stderr=True)
    check(f"closed output and error end {body}", (status, err) == (1, ""), repr((status, first, err)))

# A try takes the error as a value; the script goes on (and says so in a file).
with tempfile.TemporaryDirectory() as d:
    said = os.path.join(d, "said.txt")
    status, first, err = run_closed(f'n: 0 r: try [forever [print n n: n + 1]] '
                                    f'write %{said} mold reduce [n > 0 r/type r/id r/arg1]')
    with open(said) as f:
        check("closed output caught by try", (status, first, err, f.read()) ==
              (0, b"0\n", "", "[true access cannot-write %/dev/stdout]"), repr((status, first, err)))

finish()
