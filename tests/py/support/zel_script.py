"""Small helpers of the Python tests that run Zel code: a script of lines run
at once, and a double's printf text written as Zel's form writes it."""
import os
import re
import subprocess
import tempfile


def run_lines(zel, lines, timeout=120):
    """Runs the lines as one script; returns what it printed, line by line."""
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("Zel []\n" + "\n".join(lines) + "\n")
        path = f.name
    try:
        return subprocess.run([zel, path], capture_output=True, text=True, timeout=timeout).stdout.split("\n")
    finally:
        os.unlink(path)


def tidy_exponent(text):
    """printf's exponent as form writes it: 1.5e+20 is 1.5e20, 1e-07 is 1e-7."""
    return re.sub(r"e([+-])0*(\d)", lambda m: "e" + ("-" if m.group(1) == "-" else "") + m.group(2), text)
