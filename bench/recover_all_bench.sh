#!/bin/sh
# Recovering every deleted file of the FAT32 scan benchmark's image (about 50,000 small
# files) against copying the very same files with `cp -r`, on a warm cache. The files are
# recovered once into a reference tree, and the copy's source is a tree of hard links to
# it (`cp -al`): the same bytes, names and directories as the recovery writes, on the
# same file system. Each run writes into a fresh, empty directory that is removed (and
# the removal synced) afterwards, outside the timing; copy and recovery runs take turns,
# and the median of each counts. Target: the recovery takes at most 1.1 times as long as
# the copy.
# The image is the one bench/fat32_scan_bench.sh makes (it is made here if missing).
#
#   cmake --preset default && cmake --build --preset default
#   bench/recover_all_bench.sh [CLI]     # CLI defaults to $SV_CLI, else build/default/salvexa-vantro-cli
# SV_RUNS sets the measured runs of each (default 5). Exit status 1 when the target is missed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
cli=${1:-${SV_CLI:-$root/build/default/salvexa-vantro-cli}}
runs=${SV_RUNS:-5}
image=$bench/out/fat32-scan-v2.img

[ -f "$image" ] || SV_RUNS=1 sh "$bench/fat32_scan_bench.sh" "$cli" >/dev/null || true
if [ ! -f "$image" ]; then
  echo "no benchmark image at $image" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sv-recover-all.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cat "$image" >/dev/null
# The reference: what the recovery writes, once. It also warms the cache for both.
"$cli" recover --all --quiet --to "$work/reference" "$image" >/dev/null || true
cp -al "$work/reference" "$work/source"
rm -rf "$work/reference"

python3 - "$cli" "$image" "$work" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time
cli, image, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
source = os.path.join(work, "source")

def tree(top):
    files = size = 0
    for directory, _, names in os.walk(top):
        for name in names:
            files += 1
            size += os.lstat(os.path.join(directory, name)).st_size
    return files, size

def clear(target):
    # Removed and synced, so that no run pays for the one before it.
    shutil.rmtree(target)
    os.sync()

def timed(command, target):
    # A fresh, empty destination each run; removing it is not timed.
    os.mkdir(target)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    global last_error
    last_error = done.stderr.decode("utf-8", "replace").splitlines()[-3:]
    return elapsed

def copy(n):
    target = os.path.join(work, f"copy-{n}")
    seconds = timed(["cp", "-r", source + "/.", target], target)
    shape = tree(target)
    clear(target)
    return seconds, shape

def recover(n):
    target = os.path.join(work, f"recovered-{n}")
    seconds = timed([cli, "recover", "--all", "--to", target, image], target)
    shape = tree(target)
    clear(target)
    return seconds, shape

last_error = []
expected = tree(source)
copies, recoveries = [], []
copy(-1)  # warms the directory and inode caches of the source
for n in range(runs):
    # Turn about, starting with each side in turn, so that neither always runs first.
    order = (copy, recover) if n % 2 == 0 else (recover, copy)
    for step in order:
        seconds, shape = step(n)
        if shape != expected:
            sys.exit(f"{step.__name__} run {n} wrote {shape[0]} files of {shape[1]} bytes, "
                     f"not {expected[0]} of {expected[1]}: " + " / ".join(last_error))
        (copies if step is copy else recoveries).append(seconds)

cp_ms = statistics.median(copies) * 1000
recover_ms = statistics.median(recoveries) * 1000
ratio = recover_ms / cp_ms
print(f"files and bytes, both sides: {expected[0]} files, {expected[1]} bytes")
print(f"cp -r of the recovered tree (hard links): {cp_ms:.0f} ms (median of {runs}: "
      + ", ".join(f"{s * 1000:.0f}" for s in copies) + ")")
print(f"recover --all:                            {recover_ms:.0f} ms (median of {runs}: "
      + ", ".join(f"{s * 1000:.0f}" for s in recoveries) + ")")
print(f"ratio {ratio:.2f} (target <= 1.1: {'holds' if ratio <= 1.1 else 'MISSED'})")
sys.exit(0 if ratio <= 1.1 else 1)
PY
