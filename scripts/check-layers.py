#!/usr/bin/env python3
# Run by a shell ("bash FILE", "sh FILE"), the next three lines hand the file to Python, which reads
# them as a string and goes on.
''':'
exec python3 "$0" "$@"
'''
# Checks every #include "..." against the layer order in scripts/layers.txt.
#
# Prints each include that reaches up or sideways, each include of a source file and each include
# that resolves to no file, then exits 1; prints one line and exits 0 when the graph holds.
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCANNED = ("system", "game", "iop", "platform", "tools", "tests", "bench", "fuzz")
SOURCE_EXT = (".cpp", ".c", ".cc", ".h", ".hpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(name):
    """A unit's path under the root: engine libraries live under system/src."""
    lib = os.path.join("system", "src", name)
    return lib if os.path.isdir(os.path.join(ROOT, lib)) else name


def short_name(rel):
    """A file as an include names it: engine files from system/src, the rest from the root."""
    lib = os.path.join("system", "src") + "/"
    return rel[len(lib):] if rel.startswith(lib) else rel


def read_layers(path):
    layers = []  # lists of unit names, lowest first
    side = {}  # unit name -> list of allowed units or files ("*" for every layer)
    with open(path) as f:
        for n, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if ":" in line:
                unit, allowed = line.split(":", 1)
                side[unit.strip()] = allowed.split()
            else:
                layers.append(line.split())
    return layers, side


def main():
    layers, side = read_layers(os.path.join(ROOT, "scripts", "layers.txt"))
    level = {u: i for i, line in enumerate(layers) for u in line}
    units = {}  # path prefix -> unit name
    for u in list(level) + list(side):
        units[folder_of(u)] = u
    prefixes = sorted(units, key=len, reverse=True)

    def unit_of(rel):
        for p in prefixes:
            if rel == p or rel.startswith(p + "/"):
                return units[p]
        return None

    def allowed(src, dst, target):
        if src == dst:
            return True
        if src in level:
            # Folders on one line are one library and include each other.
            return dst in level and level[dst] <= level[src]
        for a in side[src]:
            if a == "*" and dst in level:
                return True
            if a == dst or a == target:
                return True
        return False

    problems = []
    for top in SCANNED:
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames[:] = [d for d in dirnames if d != "corpus"]
            for fn in filenames:
                if not fn.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(dirpath, fn)
                rel = os.path.relpath(path, ROOT)
                src = unit_of(rel)
                if src is None:
                    problems.append(f"{rel}: in no layer")
                    continue
                with open(path, errors="replace") as f:
                    text = f.read()
                for m in INCLUDE.finditer(text):
                    inc = m.group(1)
                    line = text.count("\n", 0, m.start()) + 1
                    where = f"{rel}:{line}"
                    if inc.endswith((".cpp", ".c", ".cc")):
                        problems.append(f"{where}: includes a source file \"{inc}\"")
                    roots = [dirpath, os.path.join(ROOT, "system", "src"), ROOT]
                    if top in ("tests", "tools"):
                        roots.append(os.path.join(ROOT, top))
                    target = None
                    for r in roots:
                        cand = os.path.normpath(os.path.join(r, inc))
                        if os.path.isfile(cand):
                            target = os.path.relpath(cand, ROOT)
                            break
                    if target is None:
                        problems.append(f"{where}: \"{inc}\" resolves to no file")
                        continue
                    dst = unit_of(target)
                    if dst is None:
                        problems.append(f"{where}: \"{inc}\" is in no layer")
                    elif not allowed(src, dst, short_name(target)):
                        problems.append(f"{where}: {src} includes {dst} (\"{inc}\")")
    if problems:
        for p in sorted(problems):
            print(p)
        print(f"check-layers: {len(problems)} include(s) break the layer order in scripts/layers.txt")
        return 1
    print("check-layers: every include keeps to the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
