#!/usr/bin/env python3
"""Checks the records of a deep scan of the FAT32 benchmark image against what the
generator (fat32_tree.py) wrote and deleted, without writing the tree again.

  deep_scan_check.py IMAGE RECORDS      RECORDS: the output of deep_scan_bench --deep --records IMAGE

A deleted file counts at its true path when a record has its path, size and a start
cluster whose first bytes are the file's; in a lost folder when a record under
"Lost directory cluster NNNN" has its name, size and start cluster; else it is missed.
Records of deleted files that match no deleted file of the generator are counted apart
(a live file, or something the generator never wrote). Prints the figures as JSON."""

import io
import json
import mmap
import os
import struct
import sys

sys.dont_write_bytecode = True  # leave no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fat32_tree  # noqa: E402

LOST_PREFIX = "Lost directory cluster "
PROBE_BYTES = 64
DELETED_FILE = 2


class Capture:
    """Stands in for the file system while fat32_tree builds: remembers each file's size
    and first bytes and the two delete lists, and writes nothing."""

    def __init__(self):
        self.files = {}
        self.lists = {}

    def open(self, path, mode="r", encoding=None):
        capture = self

        class Sink(io.BytesIO if "b" in mode else io.StringIO):
            def close(self):
                if "b" in mode:
                    data = self.getvalue()
                    capture.files[path] = (len(data), data[:PROBE_BYTES])
                else:
                    capture.lists[os.path.basename(path)] = self.getvalue()
                super().close()

        return Sink()


def generated(root="/generated"):
    capture = Capture()
    real_open, real_os = fat32_tree.__dict__.get("open"), fat32_tree.os

    class FakeOs:
        path = os.path

        @staticmethod
        def makedirs(*_args, **_kwargs):
            pass

        mkdir = makedirs
        utime = makedirs

    fat32_tree.open = capture.open
    fat32_tree.os = FakeOs
    try:
        out = sys.stdout
        sys.stdout = io.StringIO()
        fat32_tree.build(root)
    finally:
        sys.stdout = out
        fat32_tree.os = real_os
        if real_open is None:
            del fat32_tree.open
        else:
            fat32_tree.open = real_open
    tree = os.path.join(root, "tree") + "/"
    files = {path[len(tree):]: info for path, info in capture.files.items()}
    deleted = {line[3:] for line in capture.lists["delete-files"].splitlines()}
    trees = [line[3:] for line in capture.lists["delete-trees"].splitlines()]
    for path in files:
        if any(path.startswith(t + "/") for t in trees):
            deleted.add(path)
    return files, deleted


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    files, deleted = generated()
    by_name = {}
    for path in deleted:
        by_name.setdefault(path.rsplit("/", 1)[-1], []).append(path)
    with open(sys.argv[1], "rb") as handle, mmap.mmap(handle.fileno(), 0, access=mmap.ACCESS_READ) as image:
        boot = image[0:512]
        bytes_per_sector = struct.unpack_from("<H", boot, 11)[0]
        sectors_per_cluster = boot[13]
        reserved = struct.unpack_from("<H", boot, 14)[0]
        first_data = reserved + boot[16] * struct.unpack_from("<I", boot, 36)[0]

        def starts_with(cluster, probe):
            if not probe:
                return cluster == 0
            offset = ((cluster - 2) * sectors_per_cluster + first_data) * bytes_per_sector
            return 2 <= cluster and image[offset:offset + len(probe)] == probe

        true_path, lost_folder, stray, wrong = set(), set(), [], []
        with open(sys.argv[2], encoding="utf-8") as records:
            for line in records:
                kind, start, size, path = line.rstrip("\n").split("\t", 3)
                if int(kind) != DELETED_FILE:
                    continue
                start, size = int(start), int(size)
                if path.startswith(LOST_PREFIX):
                    name = path.rsplit("/", 1)[-1]
                    hits = [p for p in by_name.get(name, []) if files[p][0] == size and starts_with(start, files[p][1])]
                    if hits:
                        lost_folder.add(hits[0])
                    else:
                        stray.append(path)
                elif path in deleted:
                    if files[path][0] == size and starts_with(start, files[path][1]):
                        true_path.add(path)
                    else:
                        wrong.append(path)
                else:
                    stray.append(path)
    lost_folder -= true_path
    missed = deleted - true_path - lost_folder
    print(json.dumps({
        "deletedFiles": len(deleted),
        "truePath": len(true_path),
        "lostFolder": len(lost_folder),
        "missed": len(missed),
        "wrongSizeOrStart": len(wrong),
        "strayRecords": len(stray),
        "truePathShare": round(len(true_path) / len(deleted), 4),
        "examplesMissed": sorted(missed)[:5],
        "examplesStray": stray[:5],
        "examplesWrong": wrong[:5],
    }, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
