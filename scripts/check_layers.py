#!/usr/bin/env python3
"""Fails, naming each line, when a folder includes a folder above it in Sorvena's layering.

The order, lowest first; a folder may include its own files and any folder listed before it.
Folders on one line are peers: they include neither each other nor anything above them.
Run by scripts/test.sh beside the format check; the README's Layout section shows the same order.
"""
import pathlib
import re
import subprocess
import sys

LAYERS = [
    ["ui", "theory"],
    ["recorder"],
    ["audio"],
    ["files"],
    ["songs"],
    ["menu", "practice"],
    ["live"],
    ["platform"],
    ["midi"],
    ["app"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    rank = {folder: level for level, folders in enumerate(LAYERS) for folder in folders}
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.hpp"], cwd=root, check=True,
                           capture_output=True, text=True).stdout.split()
    faults = []
    for name in files:
        folder = name.split("/")[0]
        if folder not in rank:
            continue  # tests, bench and fuzzers may include anything
        for number, line in enumerate((root / name).read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == folder:
                continue
            target = match.group(1)
            if target not in rank:
                faults.append(f"{name}:{number}: includes {target}/, which has no place in the order")
            elif rank[target] >= rank[folder]:
                faults.append(f"{name}:{number}: {folder}/ includes {target}/, which is not below it")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
