#!/usr/bin/env python3
"""Fails when a file of the engine includes a header of a layer above its own, or lies
outside its layer's folder.

The manifest has one line per file: "<rank> <layer> <path relative to the source root>".
A quoted include names a header by that path; a header that is in no layer (fixtures,
tests) may not be included by a layer at all, and no include climbs up a folder. Each
layer has one folder, its name without the "sv_" prefix (sv_scan in scan/, the cli front
end in cli/).
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main() -> int:
    manifest, source_root, stamp = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    rank_of, layer_of = {}, {}
    for line in manifest.read_text().splitlines():
        rank, layer, path = line.split(" ", 2)
        rank_of[path], layer_of[path] = int(rank), layer
    faults = []
    for path, rank in sorted(rank_of.items()):
        folder = layer_of[path].removeprefix("sv_")
        if Path(path).parts[0] != folder:
            faults.append(f"{path} ({layer_of[path]}): lies outside its layer's folder {folder}/")
        text = (source_root / path).read_text(encoding="utf-8")
        for included in INCLUDE.findall(text):
            if ".." in Path(included).parts:
                faults.append(f"{path}: includes {included}, which climbs up a folder")
            elif included not in rank_of:
                faults.append(f"{path}: includes {included}, which belongs to no engine layer")
            elif rank_of[included] > rank:
                faults.append(f"{path} ({layer_of[path]}): includes {included} of the higher layer "
                              f"{layer_of[included]}")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        return 1
    stamp.write_text("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
