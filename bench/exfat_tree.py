#!/usr/bin/env python3
"""Writes the exFAT benchmark's tree into a mounted exFAT volume and deletes part of it.

    exfat_tree.py MOUNT FILES

FILES seeded files with long names (some with characters beyond Latin-1) in 1,000
directories (10 top-level ones of 100 each), sizes from 100 bytes to 40 kB, all times set
to 2024-05-17 12:34:56 UTC; then 60% of the files and 100 whole subdirectories are deleted.
The same seed always gives the same tree.
"""
import os
import random
import shutil
import sys

mount, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(20240517)
stamp = 1715949296
top, sub = 10, 100
paths = []
for t in range(top):
    for s in range(sub):
        os.makedirs(os.path.join(mount, f"Top folder {t:02d}", f"Subfolder {s:03d} with a longer name"))
block = rng.randbytes(1 << 16)
for i in range(count):
    t, s = i % top, (i // top) % sub
    name = f"Photo {i:06d} Ünïcødé résumé {rng.randrange(10**6):06d}.jpg"
    path = os.path.join(mount, f"Top folder {t:02d}", f"Subfolder {s:03d} with a longer name", name)
    size = rng.randrange(100, 40000)
    offset = rng.randrange(0, len(block) - size)
    with open(path, "wb") as out:
        out.write(block[offset:offset + size])
    os.utime(path, (stamp, stamp))
    paths.append(path)
for path in paths:
    if rng.random() < 0.6:
        os.remove(path)
for victim in rng.sample(range(top * sub), 100):
    t, s = victim // sub, victim % sub
    shutil.rmtree(os.path.join(mount, f"Top folder {t:02d}", f"Subfolder {s:03d} with a longer name"))
