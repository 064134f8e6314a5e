"""The tally of checks a Python test keeps: each failure printed with its
detail, a summary line, and the exit status ctest reads."""
import subprocess
import sys

results = {"passed": 0, "failed": 0}


def check(name, cond, detail=""):
    """Tallies the check; answers whether it held, so that checks which
    depend on it can be skipped."""
    if cond:
        results["passed"] += 1
    else:
        results["failed"] += 1
        print(f"FAIL {name}: {detail}")
    return bool(cond)


def finish():
    print(f"{results['passed']} passed, {results['failed']} failed")
    sys.exit(1 if results["failed"] else 0)


def sanitized(zel):
    """True for a zel built with the sanitizers: they reserve terabytes of
    shadow memory, so no address-space cap lets it start and its peaks are
    not the program's."""
    return "asan" in subprocess.run(["ldd", zel], capture_output=True, text=True).stdout


def script_writer(folder):
    """A function that writes a text file (a script) into folder under a
    name and gives its path."""
    import os

    def script(name, text):
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path
    return script
