#!/bin/sh
# The exFAT large-image benchmark. Makes (once; cached under bench/out/) a 4 GiB exFAT image
# with mkfs.exfat, written through exfat-fuse on a loop device (root): 100,000 seeded files
# with long names in 1,000 directories, of which 60% of the files and 100 whole
# subdirectories are then deleted (bench/exfat_tree.py). Then, on a warm cache:
#   a. wall time of `salvexa-vantro-cli scan --json IMG > /dev/null` against the minimal walk
#      (build/<preset>/bench/minimal-walk: the scan's own reads replayed), both timed as a
#      whole process in turn (target <= 2 x), and against `cat IMG > /dev/null`
#   b. peak memory (max RSS) of that scan
#   c. `recover --all` of every deleted file against `cp -r` of the very same files (a
#      hard-linked tree of one recovery), medians of runs in turn (target <= 1.1 x)
#
#   cmake --preset default && cmake --build --preset default
#   bench/exfat_scan_bench.sh [CLI]      # CLI defaults to $SV_CLI, else build/default/salvexa-vantro-cli
# SV_RUNS sets the measured runs (default 5); SV_FILES the files written (default 100000).
# Exit status 1 when a target is missed, 2 when the image cannot be made here.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
cli=${1:-${SV_CLI:-$root/build/default/salvexa-vantro-cli}}
runs=${SV_RUNS:-5}
files=${SV_FILES:-100000}
version=exfat-scan-v1-$files
out=$bench/out
image=$out/$version.img

if [ ! -x "$cli" ]; then
  echo "no CLI at $cli: build it first, or give its path as the argument or in SV_CLI" >&2
  exit 2
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
. "$(dirname "$0")/require_tools.sh"
require_tools mkfs.exfat fsck.exfat mount.exfat-fuse fusermount losetup python3 truncate
mkdir -p "$out"

if [ ! -f "$image" ]; then
  echo "making $image (several minutes: every file goes through FUSE) ..."
  work=$(mktemp -d "${TMPDIR:-/tmp}/sv-exfat-bench.XXXXXX")
  loop=""
  cleanup() {
    fusermount -u "$work/mnt" 2>/dev/null || true
    [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
    rm -rf "$work"
  }
  trap cleanup EXIT INT TERM
  truncate -s 4G "$work/volume.img"
  mkfs.exfat -c 32768 -L SCANBENCH "$work/volume.img" >/dev/null
  loop=$(losetup -f --show "$work/volume.img")
  mkdir "$work/mnt"
  mount.exfat-fuse "$loop" "$work/mnt"
  python3 "$bench/exfat_tree.py" "$work/mnt" "$files"
  sync
  fusermount -u "$work/mnt"
  losetup -d "$loop"
  loop=""
  fsck.exfat -n "$work/volume.img" >/dev/null
  mv "$work/volume.img" "$image.part"
  mv "$image.part" "$image"
  cleanup
  trap - EXIT INT TERM
fi

echo "image: $image ($(du -h "$image" | cut -f1) allocated of $(du -h --apparent-size "$image" | cut -f1))"
cat_time=$(python3 "$bench/wall_time.py" --runs "$runs" -- cat "$image")
peak=$(cd "$bench" && python3 -B -c 'import sys; from scan_memory import scan_peak_kib; print(scan_peak_kib(sys.argv[1], sys.argv[2]))' "$cli" "$image")
walk_tool=$(dirname "$cli")/bench/minimal-walk
requests=$(mktemp "${TMPDIR:-/tmp}/sv-walk-requests.XXXXXX")
work=$(mktemp -d "${TMPDIR:-/tmp}/sv-exfat-recover.XXXXXX")
trap 'rm -rf "$work" "$requests"' EXIT INT TERM
walk=$("$walk_tool" "$image" "$runs")
"$walk_tool" --save "$requests" "$image"
times=$(python3 "$bench/wall_time.py" --interleaved --runs "$runs" -- "$cli" scan --json "$image" \
        -- "$walk_tool" --replay "$requests" "$image")
summary=$("$cli" scan --json "$image" | python3 -c 'import json, sys; print(json.dumps(json.load(sys.stdin)["summary"]))')

# The recovery against cp -r of the same files, as bench/recover_all_bench.sh does for FAT32.
"$cli" recover --all --quiet --to "$work/reference" "$image" >/dev/null || true
cp -al "$work/reference" "$work/source"
rm -rf "$work/reference"
python3 - "$cli" "$image" "$work" "$runs" "$times" "$cat_time" "$peak" "$walk" "$summary" <<'PY'
import json, os, shutil, statistics, subprocess, sys, time
cli, image, work, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
times, cat = json.loads(sys.argv[5]), json.loads(sys.argv[6])
peak_kib, walk, summary = int(sys.argv[7]), sys.argv[8].strip(), json.loads(sys.argv[9])
scan, floor = times[0], times[1]
held = True

def verdict(ok):
    global held
    held = held and ok
    return "holds" if ok else "MISSED"

def timed(command, target):
    os.mkdir(target)
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    elapsed = time.perf_counter() - start
    shutil.rmtree(target)
    os.sync()
    return elapsed

source = os.path.join(work, "source")
copies, recoveries = [], []
for _ in range(runs):
    copies.append(timed(["cp", "-r", source + "/.", os.path.join(work, "copy")], os.path.join(work, "copy")))
    recoveries.append(timed([cli, "recover", "--all", "--quiet", "--to", os.path.join(work, "rec"), image],
                            os.path.join(work, "rec")))
copy, recover = statistics.median(copies), statistics.median(recoveries)
print(f"listed: {summary['deletedFiles']} deleted files ({summary['good']} good, {summary['fair']} fair, "
      f"{summary['totalBytes']} bytes), {summary['deletedDirectories']} deleted directories")
print(f"a. {walk}")
ratio = scan["median"] / floor["median"]
print(f"   scan --json {scan['median'] * 1000:.0f} ms = {ratio:.2f} x the walk as a process "
      f"({floor['median'] * 1000:.0f} ms; target <= 2: {verdict(ratio <= 2)}); "
      f"cat of the image {cat['median'] * 1000:.0f} ms, ratio {scan['median'] / cat['median']:.2f}")
print(f"b. peak memory of the scan: {peak_kib / 1024:.1f} MiB")
rec_ratio = recover / copy
print(f"c. recover --all {recover * 1000:.0f} ms, cp -r {copy * 1000:.0f} ms, ratio {rec_ratio:.2f} "
      f"(target <= 1.1: {verdict(rec_ratio <= 1.1)})")
sys.exit(0 if held else 1)
PY
