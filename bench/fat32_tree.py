#!/usr/bin/env python3
"""Writes the seeded host tree for the FAT32 scan benchmark and the lists of what to delete
from the volume afterwards.

  fat32_tree.py OUTDIR

makes OUTDIR/tree (about 1,000 directories nested up to 6 deep, about 100,000 files with
long names, mostly under 8 KiB), OUTDIR/delete-files (the volume paths of 60% of the
files, one a line) and OUTDIR/delete-trees (100 directories, none inside another, to be
deleted whole). The same seed always gives the same tree, names, sizes and contents."""

import argparse
import os
import random
import sys

SEED = 0x5A1E0001
DIRECTORIES = 1000
FILES = 100_000
MAX_DEPTH = 6
DELETED_SHARE = 0.6
DELETED_TREES = 100
POOL_SIZE = 1 << 20
FIXED_MTIME = 1_700_000_000  # file and directory times, so copies carry the same dates every run

WORDS = ("Annual Report", "Budget", "Customer List", "Draft", "Holiday Photos", "Invoice",
         "Meeting Notes", "Minutes", "Presentation", "Project Plan", "Quarterly Review",
         "Receipts", "Scanned Letter", "Spreadsheet", "Summary", "Timesheet", "Travel Plans",
         "Vendor Contracts", "Wedding Music", "Work in Progress")
DIRECTORY_WORDS = ("Archive", "Backup of", "Documents", "Family", "Old Projects", "Pictures",
                   "Private", "Shared with Team", "Music Collection", "Downloads", "Clients",
                   "Department Records")
EXTENSIONS = ("txt", "docx", "xlsx", "pdf", "jpg", "png", "mp3", "csv", "html", "zip")


def file_size(rng):
    """Mostly small files: 1% empty, 91% under 8 KiB, 8% from 8 KiB to 64 KiB."""
    draw = rng.random()
    if draw < 0.01:
        return 0
    if draw < 0.92:
        return rng.randint(1, 8191)
    return rng.randint(8192, 65535)


def build(outdir):
    rng = random.Random(SEED)
    tree = os.path.join(outdir, "tree")
    os.makedirs(tree)

    # Directories: each new one goes below a random earlier one that is not yet at the
    # deepest level, which gives a bushy tree reaching the full depth.
    directories = [("", 0)]  # (path relative to tree, depth); "" is the root
    for number in range(DIRECTORIES):
        parent, depth = rng.choice([d for d in directories if d[1] < MAX_DEPTH])
        name = f"{rng.choice(DIRECTORY_WORDS)} {rng.choice(WORDS)} {number:04d}"
        path = os.path.join(parent, name) if parent else name
        os.mkdir(os.path.join(tree, path))
        directories.append((path, depth + 1))

    pool = rng.randbytes(POOL_SIZE)
    files = []
    for number in range(FILES):
        parent, _ = rng.choice(directories)
        name = f"{rng.choice(WORDS)} {number:06d}.{rng.choice(EXTENSIONS)}"
        path = os.path.join(parent, name) if parent else name
        size = file_size(rng)
        offset = rng.randrange(POOL_SIZE - size + 1)
        host = os.path.join(tree, path)
        with open(host, "wb") as out:
            out.write(pool[offset:offset + size])
        os.utime(host, (FIXED_MTIME, FIXED_MTIME + rng.randrange(86400 * 365)))
        files.append(path)

    # Directory times last, now that their files are written: mcopy -m copies them too.
    for number, (path, _) in enumerate(directories[1:]):
        stamp = FIXED_MTIME + number * 60
        os.utime(os.path.join(tree, path), (stamp, stamp))

    deleted = sorted(rng.sample(range(FILES), int(FILES * DELETED_SHARE)))
    with open(os.path.join(outdir, "delete-files"), "w", encoding="utf-8") as out:
        for index in deleted:
            out.write(f"::/{files[index]}\n")

    # Whole subtrees: directories of which none lies inside another.
    chosen = []
    candidates = [path for path, depth in directories if depth > 0]
    rng.shuffle(candidates)
    for path in candidates:
        if len(chosen) == DELETED_TREES:
            break
        if any(path.startswith(c + "/") or c.startswith(path + "/") for c in chosen):
            continue
        chosen.append(path)
    with open(os.path.join(outdir, "delete-trees"), "w", encoding="utf-8") as out:
        for path in chosen:
            out.write(f"::/{path}\n")
    depth = max(d for _, d in directories)
    print(f"tree: {len(directories) - 1} directories (depth {depth}), {len(files)} files; "
          f"deleting {len(deleted)} files and {len(chosen)} subtrees")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir")
    args = parser.parse_args()
    build(args.outdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
