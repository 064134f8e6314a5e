"""decompress holds its output once and sizes nothing by a claim: a zlib,
deflate or gzip bomb (zeros packed by Python's zlib) peaks at about its
output's size and decodes under an address-space cap a little above that,
a three-byte stream that claims 2 GB takes no such room, and a bomb larger
than the cap gives the no-memory error as a value. The script reports its
own peak from /proc/self/status."""
import gzip
import os
import resource
import subprocess
import sys
import tempfile
import zlib

from check_support import check, finish, sanitized

BUILD = sys.argv[1]
ZEL = os.path.join(BUILD, "zel")
MIB = 1 << 20
SIZE = 32 * MIB

SCRIPT = """Zel []
status: read/lines %/proc/self/status
kb: func [name] [foreach line status [if find/match line name [return pick load skip line 7 1]]]
data: read/binary %{packed}
r: try [{code}]
status: read/lines %/proc/self/status
print either error? r [r/id] [length? r]
print kb "VmHWM:"
print kb "VmPeak:"
"""


def run(tmp, packed, code, cap=None):
    path = os.path.join(tmp, "packed.bin")
    with open(path, "wb") as f:
        f.write(packed)
    script = os.path.join(tmp, "s.zel")
    with open(script, "w") as f:
        f.write(SCRIPT.replace("{packed}", path).replace("{code}", code))

    def limit():
        if cap:
            resource.setrlimit(resource.RLIMIT_AS, (cap, cap))

    # (Collector stress moves every live buffer at every safe point, a copy
    # of the result beside it: what is measured here is decompress.)
    env = {k: v for k, v in os.environ.items() if k != "ZEL_GC_STRESS"}
    p = subprocess.run([ZEL, script], capture_output=True, timeout=120, preexec_fn=limit, env=env)
    lines = p.stdout.decode().split()
    if p.returncode != 0 or len(lines) != 3:
        return None, 0, 0, p.stderr.decode()[-300:]
    result = int(lines[0]) if lines[0].isdigit() else lines[0]
    return result, int(lines[1]) * 1024, int(lines[2]) * 1024, ""


zeros = bytes(SIZE)
raw = zlib.compressobj(9, zlib.DEFLATED, -15)
bombs = {
    "zlib": zlib.compress(zeros, 9),
    "deflate": raw.compress(zeros) + raw.flush(),
    "gzip": gzip.compress(zeros, 9),
}

if sanitized(ZEL):
    print("skipped under the sanitizers")
    finish()

with tempfile.TemporaryDirectory() as tmp:
    _, base_rss, base_vm, err = run(tmp, b"", "#{}")
    check("baseline runs", base_rss > 0, err)
    # Room for the output once and a half: holding it twice cannot fit.
    cap = base_vm + SIZE * 3 // 2
    for method, packed in bombs.items():
        got, rss, _, err = run(tmp, packed, f"decompress data '{method}", cap)
        check(f"{method} bomb under the cap", got == SIZE, f"{got} {err}")
        check(f"{method} bomb's peak", rss - base_rss < SIZE * 5 // 4,
              f"{(rss - base_rss) // MIB} MiB for {SIZE // MIB} MiB")
    # The claim of /size is only a hint, bounded by what the input can give.
    got, rss, _, err = run(tmp, b"", "decompress/size #{4B4C4A0600} 'deflate 2000000000", cap)
    check("a claim of 2 GB for 3 bytes", got == 3 and rss - base_rss < 16 * MIB,
          f"{got} {(rss - base_rss) // MIB} MiB {err}")
    # A gzip size field that lies upwards makes no room either.
    lying = bombs["gzip"][:-4] + (SIZE * 4).to_bytes(4, "little")
    got, rss, _, err = run(tmp, lying, "decompress data 'gzip", cap)
    check("a gzip claim too large", got == "invalid-data" and rss - base_rss < SIZE * 5 // 4,
          f"{got} {(rss - base_rss) // MIB} MiB {err}")
    # A bomb beyond the cap: the no-memory error, caught by try.
    got, _, _, err = run(tmp, bombs["zlib"], "decompress data 'zlib", base_vm + SIZE // 2)
    check("a bomb beyond the cap", got == "no-memory", f"{got} {err}")

finish()
