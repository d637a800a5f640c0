#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own layer, or when a folder other than
platform/ includes an operating-system header. The order is read from scripts/layers.txt.

Usage: scripts/check_layers.py [ROOT]   (default: the repository holding this script)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
# The C language's own headers, which a header meant for C as well as C++ needs in place of
# <cstddef> and <cstdint>: part of the language, not of an operating system.
C_STANDARD_HEADERS = {"stddef.h", "stdint.h", "stdbool.h", "limits.h", "float.h"}


def read_layers(path):
    """Returns [(folder, allowed set)] bottom up."""
    layers = []
    below = []
    for number, raw in enumerate(path.read_text().splitlines(), start=1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        folder, _, only = line.partition(":")
        folder = folder.strip()
        if not re.fullmatch(r"[a-z_]+", folder):
            sys.exit(f"{path}:{number}: not a folder name: {raw!r}")
        allowed = set(only.split()) if only.strip() else set(below)
        unknown = allowed - set(below)
        if unknown:
            sys.exit(f"{path}:{number}: {folder} may only use folders below it, not {sorted(unknown)}")
        layers.append((folder, allowed | {folder}))
        below.append(folder)
    return layers


def check(root):
    layers = read_layers(root / "scripts" / "layers.txt")
    known = {folder for folder, _ in layers}
    faults = []
    for folder, allowed in layers:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, name = match.groups()
                where = f"{path.relative_to(root)}:{number}"
                if kind == '"':
                    target = name.split("/", 1)[0] if "/" in name else folder
                    if target in known and target not in allowed:
                        faults.append(f"{where}: {folder}/ may not include {name} ({target}/ is not below it)")
                elif folder != "platform" and name.endswith(".h") and name not in C_STANDARD_HEADERS:
                    faults.append(f"{where}: <{name}> is an operating-system header; only platform/ may include one")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_layers: {len(faults)} include(s) break the layer order of scripts/layers.txt", file=sys.stderr)
        return 1
    print("check_layers: every include follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
