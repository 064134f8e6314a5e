"""What the tests of a C++ body against its Zel functions share: Zel string
literals of any text, and the run of a script that writes values both ways
and prints DIFF (with two lines of detail) for each that differs, then
"checked <n> taken <t>" (t: the values the C++ body took)."""
import os
import subprocess

from check_support import check, script_writer


def zel_string(text):
    """A Zel string literal of any text (^(hex) for all but printable ASCII)."""
    out = []
    for c in text:
        if c in '"^':
            out.append("^" + c)
        elif " " <= c <= "~":
            out.append(c)
        else:
            out.append(f"^({ord(c):X})")
    return '"' + "".join(out) + '"'


def stress_env():
    """The environment to run Zel in: a thousand conversions both ways in
    one run collect at every 1000th safe point under stress (the C++ bodies
    make their one series at their end)."""
    env = dict(os.environ)
    if env.get("ZEL_GC_STRESS"):
        env["ZEL_GC_STRESS"] = str(max(int(env["ZEL_GC_STRESS"]), 1000))
    return env


def run_differ(zel, seed, tmp, files, script, what):
    """Writes the files ({name: lines}) and the script into tmp, runs it and
    checks it: it ran to its end, the C++ body took most values, none
    differed. Gives the script's output lines."""
    for name, lines in files.items():
        with open(os.path.join(tmp, name), "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
    path = script_writer(tmp)("differ.zel", script)
    run = subprocess.run([zel, path], capture_output=True, text=True, cwd=tmp, timeout=300, env=stress_env())
    out = run.stdout.splitlines()
    last = out[-1].split() if out else []
    ran = run.returncode == 0 and last[:1] == ["checked"]
    check("runs", ran, f"seed {seed}: {run.stdout[-2000:]} {run.stderr[-2000:]}")
    if ran:
        n, taken = int(last[1]), int(last[3])
        check(f"the C++ body takes most {what}", taken > n / 2, f"seed {seed}: {taken} of {n}")
    diffs = [i for i, line in enumerate(out) if line.startswith("DIFF")]
    for i in diffs[:5]:
        check("same as the Zel body", False, f"seed {seed}:\n" + "\n".join(out[i:i + 3]))
    check("no difference", not diffs, f"seed {seed}: {len(diffs)} conversions differ")
    return out
