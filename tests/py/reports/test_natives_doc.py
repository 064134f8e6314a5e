"""docs/natives.md lists every native of the native list at its position,
with the file that defines its function (or as not built for a LATER
entry), and names no file that lacks the function."""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")


def main():
    listing = open(os.path.join(ROOT, "runtime/natives/natives_list.h")).read()
    doc = open(os.path.join(ROOT, "docs/natives.md")).read()
    rows = {int(m.group(1)): (m.group(2), m.group(3).strip())
            for m in re.finditer(r"^\| (\d+) \| `([^`]+)` \| ([^|]+)\|", doc, re.M)}
    failed = 0
    entries = re.findall(r'(X|LATER)\((\d+), "([^"]+)"(?:, (\w+))?\)', listing)
    for kind, n, word, fn in entries:
        n = int(n)
        row = rows.pop(n, None)
        if row is None or row[0] != word:
            failed += 1
            print(f"FAIL: position {n} ({word}) is listed as {row}")
            continue
        if kind == "LATER":
            if row[1] != "(not built)":
                failed += 1
                print(f"FAIL: {word} is not built, the table says {row[1]}")
            continue
        path = os.path.join(ROOT, row[1])
        if not os.path.isfile(path) or not re.search(rf"^void {fn}\(const int32_t\*", open(path).read(), re.M):
            failed += 1
            print(f"FAIL: {word}'s function {fn} is not defined in {row[1]}")
    for n, row in rows.items():
        failed += 1
        print(f"FAIL: the table lists position {n} ({row[0]}), which the native list lacks")
    if len(entries) != 107:
        failed += 1
        print(f"FAIL: the native list holds {len(entries)} entries")
    print(f"{len(entries) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


main()
