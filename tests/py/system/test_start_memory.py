"""What start-up maps at once rather than by a fault each page: the
program's code is resident whole as a script runs (each fault here costs
as much as mapping a dozen pages in one call).
"""
import os
import re
import subprocess
import sys
import tempfile

from check_support import check, finish

BUILD = sys.argv[1]
ZEL = os.path.realpath(os.path.join(BUILD, "zel"))

with tempfile.TemporaryDirectory() as tmp:
    script = os.path.join(tmp, "maps.zel")
    with open(script, "w", encoding="utf-8") as f:
        f.write("Zel []\nprin to string! read/binary %/proc/self/smaps\n")
    out = subprocess.run([ZEL, script], capture_output=True, text=True, check=False,
                         env=dict(os.environ, XDG_CACHE_HOME=tmp)).stdout

# Each mapping: its header line, then "Field: value kB" lines.
code = []
current = None
for line in out.splitlines():
    head = re.match(r"^[0-9a-f]+-[0-9a-f]+ (\S+) \S+ \S+ \S+\s+(.*)$", line)
    if head:
        current = {"perms": head.group(1), "path": head.group(2)}
        if current["path"] == ZEL and "x" in current["perms"]:
            code.append(current)
        continue
    field = re.match(r"^(Size|Rss):\s+(\d+) kB", line)
    if field and current is not None:
        current[field.group(1)] = int(field.group(2))

if check("the program's code is among the mappings", code, out[:400]):
    for m in code:
        check("the code is resident whole", m.get("Rss") == m.get("Size"), m)
finish()
