#!/usr/bin/env python3
"""Fails when a source file includes a folder above its own layer, or when a folder other than
platform/ includes an operating-system header (a library's C header is allowed in the one layer
that wraps it, LIBRARY_HEADERS). The order is read from scripts/layers.txt.

A layer may be a folder inside another (host/results): a file belongs to the deepest layer
that holds it, and an include names the deepest layer its path starts with. A folder that holds
layers (host/) holds no source file of its own, and every source file under it is in a layer.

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
# C headers of libraries, not of the operating system, and the one layer that may wrap each: the
# databases of the calibration records.
LIBRARY_HEADERS = {"sqlite3.h": "host/records", "libpq-fe.h": "host/records"}
FOLDER = re.compile(r"[a-z_]+(/[a-z_]+)*")


def read_layers(path):
    """Returns [(folder, allowed set)] bottom up. "folder" may use every folder above its line,
    "folder: a b" only those, and "folder:" with nothing after the colon none but itself."""
    layers = []
    below = []
    for number, raw in enumerate(path.read_text().splitlines(), start=1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        folder, limited, only = line.partition(":")
        folder = folder.strip()
        if not FOLDER.fullmatch(folder):
            sys.exit(f"{path}:{number}: not a folder name: {raw!r}")
        if folder in below:
            sys.exit(f"{path}:{number}: {folder} is listed twice")
        allowed = set(only.split()) if limited else set(below)
        unknown = allowed - set(below)
        if unknown:
            sys.exit(f"{path}:{number}: {folder} may only use folders below it, not {sorted(unknown)}")
        layers.append((folder, allowed | {folder}))
        below.append(folder)
    return layers


def layer_of(path, known):
    """The deepest layer of `known` that `path` (a relative path, "/"-separated) lies in, or None."""
    parts = path.split("/")
    for length in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:length])
        if candidate in known:
            return candidate
    return None


def check(root):
    layers = read_layers(root / "scripts" / "layers.txt")
    known = {folder for folder, _ in layers}
    order = {folder: position for position, (folder, _) in enumerate(layers)}
    # Folders that hold layers, such as host/ for host/results.
    groups = {"/".join(folder.split("/")[:length]) for folder in known for length in range(1, folder.count("/") + 1)}
    clashes = groups & known
    if clashes:
        sys.exit(f"scripts/layers.txt: {sorted(clashes)} cannot be a layer and hold layers")
    faults = []
    for folder, allowed in layers:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if layer_of(relative, known) != folder:
                continue  # in a deeper layer, checked as that one
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, name = match.groups()
                where = f"{relative}:{number}"
                if kind == '"':
                    if "/" not in name:
                        continue  # its own folder
                    target = layer_of(name, known)
                    if target is None and name.split("/", 1)[0] in groups:
                        faults.append(f"{where}: {name} is in no layer of scripts/layers.txt")
                    elif target is not None and target not in allowed:
                        if order[target] >= order[folder]:
                            why = f"{target}/ is not below it"
                        else:
                            uses = ", ".join(f"{used}/" for used in sorted(allowed - {folder}, key=order.get))
                            why = f"it may use only {uses}" if uses else "it may use no other folder"
                        faults.append(f"{where}: {folder}/ may not include {name} ({why})")
                elif (folder != "platform" and name.endswith(".h") and name not in C_STANDARD_HEADERS
                      and LIBRARY_HEADERS.get(name) != folder):
                    faults.append(f"{where}: <{name}> is an operating-system header; only platform/ may include one")
    for group in sorted(groups):
        base = root / group
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            relative = path.relative_to(root).as_posix()
            if layer_of(relative, known) is None:
                faults.append(f"{relative}: in {group}/ but in none of its layers (scripts/layers.txt)")
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_layers: {len(faults)} fault(s) break the layer order of scripts/layers.txt", file=sys.stderr)
        return 1
    print("check_layers: every include follows the layer order")
    return 0


if __name__ == "__main__":
    sys.exit(main())
