#!/usr/bin/env python3
"""The preprocessor (expand-directives) in the same run as its yardsticks:

1. A script of about 1 MB without directives (the boot library's own
   sources, over and over): expand-directives beside transcode of its text.
   Aim: at most a quarter of transcode's time. The same script with one
   plain issue in it (#note, no directive) is walked value by value: its
   time is shown too.
2. A generated file of 5,000 #if/#either blocks and 5,000 uses of 50 named
   macros, beside the C preprocessor (cpp -P) on the equivalent C text of
   #if/#else and #define. Aim: within 10x of cpp.

Zel's times are taken inside one script with the clock (now/precise), the
best of --runs; cpp's are the best of --runs wall times of the process.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from timing import ZEL_TIMED, best  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MACROS = 50
BLOCKS = 5000
USES = 5000

ZEL_SCRIPT = """Zel []
#process off
runs: {runs}
""" + ZEL_TIMED + """
text: read/binary %{plain}
code: none
timed "transcode" [] [transcode text]
timed "expand-plain" [code: transcode text] [expand-directives/clean code]
timed "expand-one-issue" [code: transcode text  append code #note] [expand-directives/clean code]
gen: read/binary %{generated}
r: timed "expand-generated" [code: transcode gen] [expand-directives/clean code]
print length? r
"""


def plain_script():
    """About 1 MB of Zel code without directives: the boot library's
    sources but the preprocessor's, their headers left out."""
    parts = []
    for path in sorted(glob.glob(os.path.join(ROOT, "boot", "zel", "*.zel"))):
        if "preprocessor" in path:
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        parts.append(text[text.index("]\n") + 2:])
    body = "\n".join(parts)
    return body * (1024 * 1024 // len(body) + 1)


def generated():
    """The same work for both: 5,000 conditional blocks, half #if, half
    #either, and 5,000 uses of 50 macros of two arguments."""
    zel, c = [], []
    for m in range(MACROS):
        zel.append(f"#macro m{m}: func [a b] [reduce [a '+ b '+ {m}]]")
        c.append(f"#define M{m}(a, b) ((a) + (b) + {m})")
    c.append("#define OS_LINUX 1\n#define TARGET_X64 1")
    for i in range(BLOCKS):
        if i % 2:
            zel.append(f"#if config/OS = 'Linux [x{i}: {i}]")
            c.append(f"#if OS_LINUX\nint x{i} = {i};\n#endif")
        else:
            zel.append(f"#either config/target = 'x86-64 [y{i}: {i}] [z{i}: {i}]")
            c.append(f"#if TARGET_X64\nint y{i} = {i};\n#else\nint z{i} = {i};\n#endif")
    for i in range(USES):
        zel.append(f"u{i}: m{i % MACROS} {i} 1")
        c.append(f"int u{i} = M{i % MACROS}({i}, 1);")
    return "\n".join(zel) + "\n", "\n".join(c) + "\n"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--zel", default=os.path.join(ROOT, "build", "release", "zel"))
    p.add_argument("--runs", type=int, default=5)
    args = p.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "plain.zel")
        gen = os.path.join(tmp, "generated.zel")
        c_file = os.path.join(tmp, "generated.c")
        with open(plain, "w", encoding="utf-8") as f:
            f.write(plain_script())
        zel_gen, c_gen = generated()
        with open(gen, "w", encoding="utf-8") as f:
            f.write(zel_gen)
        with open(c_file, "w", encoding="utf-8") as f:
            f.write(c_gen)
        script = os.path.join(tmp, "bench.zel")
        with open(script, "w", encoding="utf-8") as f:
            f.write(ZEL_SCRIPT.format(runs=args.runs, plain=plain, generated=gen))
        proc = subprocess.run([args.zel, script], capture_output=True, text=True, timeout=600)
        if proc.returncode != 0:
            sys.exit(f"zel failed: {proc.stdout}{proc.stderr}")
        times = {}
        for line in proc.stdout.splitlines():
            name, _, value = line.partition(" ")
            if value:
                times[name] = float(value)
        cpp = shutil.which("cpp")
        t_cpp = None
        if cpp:
            t_cpp = best(lambda: subprocess.run([cpp, "-P", c_file], capture_output=True, check=True), args.runs)
        size = os.path.getsize(plain)
    print(f"script of {size / 1e6:.2f} MB without directives:")
    print(f"  transcode          {times['transcode'] * 1000:8.2f} ms")
    print(f"  expand-directives  {times['expand-plain'] * 1000:8.2f} ms"
          f"  ({times['expand-plain'] / times['transcode']:.3f} of transcode; aim: at most 0.25)")
    print(f"  with one plain issue, walked: {times['expand-one-issue'] * 1000:8.2f} ms"
          f"  ({times['expand-one-issue'] / times['transcode']:.2f} of transcode)")
    print(f"{BLOCKS} #if/#either blocks and {USES} uses of {MACROS} macros:")
    print(f"  expand-directives  {times['expand-generated'] * 1000:8.2f} ms")
    if t_cpp:
        print(f"  cpp -P             {t_cpp * 1000:8.2f} ms  (Zel {times['expand-generated'] / t_cpp:.1f}x; aim: within 10x)")
    else:
        print("  cpp -P             not installed (Debian package cpp)")


if __name__ == "__main__":
    main()
