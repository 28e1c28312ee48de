#!/usr/bin/env python3
"""What a scan of a FAT32 image has to read, worked out from the image itself: one FAT copy
and every directory cluster, each counted once.

  fat32_layout.py IMAGE        prints the figures as JSON

Live directories are the root chain and, recursively, every live entry with the directory
attribute that is not "." or ".." (whole chains through the FAT). Deleted directories are
entries marked E5h with the directory attribute whose first cluster is free and not yet
taken, in live directories and (recursively) in deleted ones; of those only the first
cluster counts, since the FAT no longer links the rest."""

import json
import mmap
import struct
import sys

BYTES_PER_SECTOR = 11
SECTORS_PER_CLUSTER = 13
RESERVED_SECTORS = 14
FAT_COUNT = 16
TOTAL_SECTORS_16 = 19
TOTAL_SECTORS_32 = 32
SECTORS_PER_FAT_32 = 36
ROOT_CLUSTER = 44

SLOT_SIZE = 32
ATTRIBUTES = 11
CLUSTER_HIGH = 20
CLUSTER_LOW = 26
ATTR_VOLUME_LABEL = 0x08
ATTR_DIRECTORY = 0x10
ATTR_LONG_NAME = 0x0F
END_OF_DIRECTORY = 0x00
DELETED_MARK = 0xE5
CLUSTER_MASK = 0x0FFFFFFF
END_OF_CHAIN = 0x0FFFFFF8


class Fat32Layout:
    def __init__(self, image):
        self.image = image
        boot = image[0:512]
        self.bytes_per_sector = struct.unpack_from("<H", boot, BYTES_PER_SECTOR)[0]
        self.sectors_per_cluster = boot[SECTORS_PER_CLUSTER]
        reserved = struct.unpack_from("<H", boot, RESERVED_SECTORS)[0]
        fat_count = boot[FAT_COUNT]
        total = struct.unpack_from("<H", boot, TOTAL_SECTORS_16)[0] or struct.unpack_from("<I", boot, TOTAL_SECTORS_32)[0]
        self.sectors_per_fat = struct.unpack_from("<I", boot, SECTORS_PER_FAT_32)[0]
        self.root_cluster = struct.unpack_from("<I", boot, ROOT_CLUSTER)[0] & CLUSTER_MASK
        self.bytes_per_cluster = self.bytes_per_sector * self.sectors_per_cluster
        self.fat_bytes = self.sectors_per_fat * self.bytes_per_sector
        self.first_data_sector = reserved + fat_count * self.sectors_per_fat
        self.cluster_limit = (total - self.first_data_sector) // self.sectors_per_cluster + 2
        fat_start = reserved * self.bytes_per_sector
        self.fat = memoryview(image)[fat_start:fat_start + self.fat_bytes].cast("I")

    def entry(self, cluster):
        return self.fat[cluster] & CLUSTER_MASK

    def chain(self, first):
        """The clusters of a chain in order, stopping at its end, a free or out-of-range
        entry, or after as many steps as the volume has clusters (a loop)."""
        clusters = []
        cluster = first
        while 2 <= cluster < self.cluster_limit and len(clusters) < self.cluster_limit:
            clusters.append(cluster)
            following = self.entry(cluster)
            if following >= END_OF_CHAIN or following == 0:
                break
            cluster = following
        return clusters

    def cluster_bytes(self, cluster):
        start = ((cluster - 2) * self.sectors_per_cluster + self.first_data_sector) * self.bytes_per_sector
        return self.image[start:start + self.bytes_per_cluster]

    def slots(self, clusters):
        for cluster in clusters:
            data = self.cluster_bytes(cluster)
            for offset in range(0, len(data), SLOT_SIZE):
                yield data[offset:offset + SLOT_SIZE]

    def walk(self):
        live = set()
        deleted = set()
        taken = {self.root_cluster}
        live_dirs = 0
        deleted_dirs = 0
        pending = [(self.chain(self.root_cluster), False)]
        while pending:
            clusters, in_deleted = pending.pop()
            (deleted if in_deleted else live).update(clusters)
            for slot in self.slots(clusters):
                first = slot[0]
                attributes = slot[ATTRIBUTES]
                if first == END_OF_DIRECTORY or attributes == ATTR_LONG_NAME:
                    continue
                if not attributes & ATTR_DIRECTORY or attributes & ATTR_VOLUME_LABEL:
                    continue
                start = ((struct.unpack_from("<H", slot, CLUSTER_HIGH)[0] << 16) |
                         struct.unpack_from("<H", slot, CLUSTER_LOW)[0]) & CLUSTER_MASK
                if first == DELETED_MARK:
                    if 2 <= start < self.cluster_limit and self.entry(start) == 0 and start not in taken:
                        taken.add(start)
                        deleted_dirs += 1
                        pending.append(([start], True))
                elif not in_deleted and slot[0:2] != b". " and slot[0:3] != b".. ":
                    if 2 <= start < self.cluster_limit and start not in taken:
                        taken.add(start)
                        live_dirs += 1
                        pending.append((self.chain(start), False))
        return {
            "bytesPerCluster": self.bytes_per_cluster,
            "fatBytes": self.fat_bytes,
            "liveDirectories": live_dirs,
            "liveDirectoryClusters": len(live),
            "deletedDirectories": deleted_dirs,
            "deletedDirectoryClusters": len(deleted - live),
            "fatAndLiveBytes": self.fat_bytes + len(live) * self.bytes_per_cluster,
            "fatAndAllDirectoryBytes": self.fat_bytes + len(live | deleted) * self.bytes_per_cluster,
        }


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as handle, mmap.mmap(handle.fileno(), 0, access=mmap.ACCESS_READ) as image:
        layout = Fat32Layout(image)
        figures = layout.walk()
        layout.fat.release()
    print(json.dumps(figures, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
