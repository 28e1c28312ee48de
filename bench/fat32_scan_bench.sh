#!/bin/sh
# The FAT32 large-image scan benchmark. Makes (once; cached under bench/out/) a 4 GiB
# FAT32 image with mkfs.fat and mtools: about 100,000 seeded files with long names in
# about 1,000 directories up to 6 deep, of which 60% of the files and 100 whole subtrees
# are then deleted. Then it measures on a warm cache and checks against the targets:
#   a. wall time of `salvexa-vantro-cli scan --json IMG > /dev/null` <= 0.5 x `cat IMG > /dev/null`
#   b. peak memory (max RSS) of that scan < 64 MiB
#   c. bytes the scan reads (--stats) <= 1.1 x (one FAT copy + every directory cluster)
#   d. against the minimal walk (build/<preset>/bench/minimal-walk: the scan's own reads
#      replayed, nothing else), timed as a whole process like the scans, the three run in
#      turn: scan --json <= 2 x, scan (text) <= 1.5 x; the replay's in-process time is printed too
#
#   cmake --preset default && cmake --build --preset default
#   bench/fat32_scan_bench.sh [CLI]      # CLI defaults to $SV_CLI, else build/default/salvexa-vantro-cli
# SV_RUNS sets the measured runs (default 5). Exit status 1 when a target is missed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
cli=${1:-${SV_CLI:-$root/build/default/salvexa-vantro-cli}}
runs=${SV_RUNS:-5}
# Bump when the tree, the sizes or the steps below change, so that a stale image is not reused.
version=fat32-scan-v2
out=$bench/out
image=$out/$version.img

if [ ! -x "$cli" ]; then
  echo "no CLI at $cli: build it with 'cmake --preset default && cmake --build --preset default'," \
       "or give its path as the argument or in SV_CLI" >&2
  exit 2
fi
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")
. "$(dirname "$0")/require_tools.sh"
require_tools mkfs.fat mcopy mdel mdeltree python3 xargs truncate
mkdir -p "$out"

if [ ! -f "$image" ]; then
  echo "making $image (about a minute) ..."
  work=$(mktemp -d "${TMPDIR:-/tmp}/sv-fat32-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT INT TERM
  # mtools without user configuration, no drive checks, fixed time stamps for new directories.
  export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null SOURCE_DATE_EPOCH=1700000000 TZ=UTC
  python3 "$bench/fat32_tree.py" "$work"
  volume=$work/volume.img
  truncate -s 4G "$volume"
  mkfs.fat -F 32 -S 512 -s 8 --invariant -i 5A1E0001 -n SCANBENCH32 "$volume" >/dev/null
  # One recursive copy of the whole tree; -m keeps the seeded file times.
  (cd "$work/tree" && mcopy -s -m -i "$volume" ./* ::/)
  xargs -d '\n' -n 500 mdel -i "$volume" <"$work/delete-files"
  xargs -d '\n' -n 100 mdeltree -i "$volume" <"$work/delete-trees"
  mv "$volume" "$image.part"
  mv "$image.part" "$image"
  rm -rf "$work"
  trap - EXIT INT TERM
fi

echo "image: $image ($(du -h "$image" | cut -f1) allocated of $(du -h --apparent-size "$image" | cut -f1))"
echo "cli:   $cli"

cat_time=$(python3 "$bench/wall_time.py" --runs "$runs" -- cat "$image")
peak=$(cd "$bench" && python3 -B -c 'import sys; from scan_memory import scan_peak_kib; print(scan_peak_kib(sys.argv[1], sys.argv[2]))' "$cli" "$image")
stats=$("$cli" scan --json --stats "$image" 2>&1 >/dev/null | grep '^bytes read:')
layout=$(python3 "$bench/fat32_layout.py" "$image")
# The floor: the scan's own reads replayed and nothing else (build/<preset>/bench/minimal-walk).
walk_tool=$(dirname "$cli")/bench/minimal-walk
walk=""
walk_process='{}'
if [ -x "$walk_tool" ]; then
  walk=$("$walk_tool" "$image" "$runs")
  requests=$(mktemp "${TMPDIR:-/tmp}/sv-walk-requests.XXXXXX")
  "$walk_tool" --save "$requests" "$image"
  # In turn, so that a busy spell of the machine falls on the scans and the walk alike.
  times=$(python3 "$bench/wall_time.py" --interleaved --runs "$runs" -- "$cli" scan --json "$image" \
          -- "$cli" scan "$image" -- "$walk_tool" --replay "$requests" "$image")
  rm -f "$requests"
  scan_time=$(python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1])[0]))' "$times")
  text_time=$(python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1])[1]))' "$times")
  walk_process=$(python3 -c 'import json, sys; print(json.dumps(json.loads(sys.argv[1])[2]))' "$times")
else
  scan_time=$(python3 "$bench/wall_time.py" --runs "$runs" -- "$cli" scan --json "$image")
  text_time=$(python3 "$bench/wall_time.py" --runs "$runs" -- "$cli" scan "$image")
fi

python3 - "$scan_time" "$cat_time" "$peak" "$stats" "$layout" "$runs" "$walk" "$text_time" "$walk_process" <<'PY'
import json, re, sys
scan, cat = json.loads(sys.argv[1]), json.loads(sys.argv[2])
peak_kib = int(sys.argv[3])
match = re.match(r"bytes read: (\d+), read calls: (\d+)", sys.argv[4])
layout = json.loads(sys.argv[5])
runs = sys.argv[6]
bytes_read, read_calls = int(match.group(1)), int(match.group(2))
held = True

def verdict(ok):
    global held
    held = held and ok
    return "holds" if ok else "MISSED"

ratio = scan["median"] / cat["median"]
print(f"a. wall time, median of {runs} warm runs: scan --json {scan['median'] * 1000:.0f} ms, "
      f"cat {cat['median'] * 1000:.0f} ms, ratio {ratio:.2f} (target <= 0.5: {verdict(ratio <= 0.5)})")
mib = peak_kib / 1024
print(f"b. peak memory of the scan: {mib:.1f} MiB (target < 64 MiB: {verdict(mib < 64)})")
reference = layout["fatAndAllDirectoryBytes"]
print(f"c. bytes read: {bytes_read} in {read_calls} reads; one FAT copy {layout['fatBytes']} + "
      f"{layout['liveDirectoryClusters']} clusters of {layout['liveDirectories']} live directories and the root + "
      f"first clusters of {layout['deletedDirectories']} deleted directories, "
      f"{layout['bytesPerCluster']} bytes each = {reference}; ratio {bytes_read / reference:.3f} "
      f"(target <= 1.1: {verdict(bytes_read <= 1.1 * reference)})")
print(f"   without the deleted directories' clusters: {layout['fatAndLiveBytes']}, "
      f"ratio {bytes_read / layout['fatAndLiveBytes']:.3f}")
walk = re.match(r"minimal walk: ([0-9.]+) ms", sys.argv[7])
text = json.loads(sys.argv[8])
walk_process = json.loads(sys.argv[9])
if walk and "median" in walk_process:
    floor = walk_process["median"]
    in_process = float(walk.group(1)) / 1000
    json_ratio, text_ratio = scan["median"] / floor, text["median"] / floor
    print(f"d. {sys.argv[7].strip()}; as a whole process {floor * 1000:.1f} ms")
    print(f"   scan --json {scan['median'] * 1000:.0f} ms = {json_ratio:.1f} x the walk's process "
          f"(target <= 2: {verdict(json_ratio <= 2)}), {scan['median'] / in_process:.1f} x its in-process time")
    print(f"   scan {text['median'] * 1000:.0f} ms = {text_ratio:.1f} x the walk's process "
          f"(target <= 1.5: {verdict(text_ratio <= 1.5)}), {text['median'] / in_process:.1f} x its in-process time")
sys.exit(0 if held else 1)
PY
