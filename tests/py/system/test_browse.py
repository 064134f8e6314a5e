"""browse hands the URL or the file's local path to xdg-open as one argument
and returns at once; without an opener it raises cannot-open instead of
pretending to have shown anything. A stand-in opener on PATH records what
it was given."""
import os
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")


def run(code, path):
    with tempfile.NamedTemporaryFile("w", suffix=".zel", delete=False) as f:
        f.write("Zel []\n" + code + "\n")
        script = f.name
    try:
        env = dict(os.environ, PATH=path)
        done = subprocess.run([ZEL, script], capture_output=True, text=True, env=env, timeout=30)
        return done.stdout + done.stderr
    finally:
        os.unlink(script)


def main():
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        bin_dir = os.path.join(tmp, "bin")
        os.mkdir(bin_dir)
        log = os.path.join(tmp, "log")
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s|%s\\n" "$#" "$1" >> "{log}"\n')
        os.chmod(opener, 0o755)
        cases = [
            ('browse http://127.0.0.1:9/a?b=c', "1|http://127.0.0.1:9/a?b=c"),
            ('browse to file! {/tmp/with space/it\'s "here".html}', "1|/tmp/with space/it's \"here\".html"),
        ]
        for code, want in cases:
            if os.path.exists(log):
                os.unlink(log)
            out = run(f"print mold try [{code}]", bin_dir)
            deadline = time.time() + 10
            # (The opener runs on after browse returns: its line may not be
            # written yet when the file appears.)
            while not (os.path.exists(log) and open(log).read().endswith("\n")) and time.time() < deadline:
                time.sleep(0.05)
            got = open(log).read().strip() if os.path.exists(log) else "<opener not run>"
            if got != want:
                failed += 1
                print(f"FAIL: {code}: opener got {got!r}, want {want!r} (printed {out!r})")
        # No opener on PATH: a clear error.
        empty = os.path.join(tmp, "empty")
        os.mkdir(empty)
        out = run("print type? try [browse http://127.0.0.1:9/]\nbrowse %/tmp/x.html", empty)
        if not out.startswith("error\n") or "cannot" not in out or "open" not in out:
            failed += 1
            print(f"FAIL: browse without an opener printed {out!r}")
    print(f"{3 - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


main()
