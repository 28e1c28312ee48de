#!/bin/sh
# Recovering every deleted file of the FAT32 scan benchmark's image (about 60,000 small
# files) against copying the same files from the generator's host tree with `cp -r`, both
# into an empty directory, on a warm cache. Target: the recovery takes at most twice as
# long. The image is the one bench/fat32_scan_bench.sh makes (it is made here if missing).
#
#   cmake --preset default && cmake --build --preset default
#   bench/recover_all_bench.sh [CLI]     # CLI defaults to $SV_CLI, else build/default/salvexa-vantro-cli
# SV_RUNS sets the measured runs (default 3). Exit status 1 when the target is missed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
cli=${1:-${SV_CLI:-$root/build/default/salvexa-vantro-cli}}
runs=${SV_RUNS:-3}
image=$bench/out/fat32-scan-v2.img

[ -f "$image" ] || SV_RUNS=1 sh "$bench/fat32_scan_bench.sh" "$cli" >/dev/null || true
if [ ! -f "$image" ]; then
  echo "no benchmark image at $image" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sv-recover-all.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
python3 "$bench/fat32_tree.py" "$work/generated" >/dev/null
# The deleted files of the host tree: every file named in delete-files and every file
# below the deleted trees, in their directories.
python3 - "$work/generated" "$work/source" <<'PY'
import os, shutil, sys
generated, source = sys.argv[1], sys.argv[2]
tree = os.path.join(generated, "tree")
def host(line):
    return os.path.join(tree, line.strip()[3:])
for line in open(os.path.join(generated, "delete-files"), encoding="utf-8"):
    path = host(line)
    if os.path.isfile(path):
        target = os.path.join(source, os.path.relpath(path, tree))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(path, target)
for line in open(os.path.join(generated, "delete-trees"), encoding="utf-8"):
    top = host(line)
    for directory, _, files in os.walk(top):
        for name in files:
            path = os.path.join(directory, name)
            target = os.path.join(source, os.path.relpath(path, tree))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(path, target)
PY
rm -rf "$work/generated"

files=$(find "$work/source" -type f | wc -l)
cat "$image" >/dev/null
cp -r "$work/source" "$work/warm" && rm -rf "$work/warm"

python3 - "$cli" "$image" "$work" "$runs" "$files" <<'PY'
import os, shutil, statistics, subprocess, sys, time
cli, image, work, runs, files = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
def timed(command, target):
    shutil.rmtree(target, ignore_errors=True)
    os.mkdir(target)
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start
copy = statistics.median(timed(["cp", "-r", os.path.join(work, "source") + "/.", os.path.join(work, "copy")],
                               os.path.join(work, "copy")) for _ in range(runs))
recover = statistics.median(timed([cli, "recover", "--all", "--to", os.path.join(work, "recovered"), image],
                                  os.path.join(work, "recovered")) for _ in range(runs))
recovered = sum(len(f) for _, _, f in os.walk(os.path.join(work, "recovered")))
ratio = recover / copy
print(f"cp -r of {files} deleted files from the host tree: {copy * 1000:.0f} ms (median of {runs})")
print(f"recover --all, {recovered} files written: {recover * 1000:.0f} ms (median of {runs})")
print(f"ratio {ratio:.2f} (target <= 2: {'holds' if ratio <= 2 else 'MISSED'})")
sys.exit(0 if ratio <= 2 else 1)
PY
