#!/bin/sh
# The search for lost directory clusters on images much shorter than their boot sectors
# declare, where its work must follow the bytes of the image and not the clusters declared:
#   a. a 2 TiB FAT32 volume (made sparse by mkfs.fat, 32 KiB clusters) with a deleted
#      folder, cut to its first 600 MiB as an imaging run that stopped early leaves it
#   b. the crafted FAT16 volume of 4 KiB sectors that declares 69 GB
#      (fuzz/corpus/volume/deep-search-slow.volume), extended to 256 MiB as the volume
#      fuzz target extends it
# For each, wall time on a warm cache of `salvexa-vantro-cli scan --deep IMG` against
# `scan IMG` and against `cat IMG`; target: scan --deep <= scan + cat + 50 ms.
#
#   cmake --preset default && cmake --build --preset default
#   bench/cut_image_deep_bench.sh [CLI]      # CLI defaults to build/default/salvexa-vantro-cli
# SV_RUNS sets the measured runs (default 5). Exit status 1 when a target is missed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
cli=${1:-$root/build/default/salvexa-vantro-cli}
runs=${SV_RUNS:-5}
if [ ! -x "$cli" ]; then
  echo "no CLI at $cli: build it with 'cmake --preset default && cmake --build --preset default'" >&2
  exit 2
fi
. "$bench/require_tools.sh"
require_tools mkfs.fat mmd mcopy mdeltree python3 truncate
work=$(mktemp -d "${TMPDIR:-/tmp}/sv-cut-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
export MTOOLS_SKIP_CHECK=1

# a. mkfs.fat writes the two FATs (512 MiB); the cut copy keeps the first 600 MiB.
full=$work/full.img
mkfs.fat -C --invariant -i 5A1E0002 -F 32 -s 64 "$full" 2147483000 >/dev/null
mmd -i "$full" "::/Gone"
echo "a short note" >"$work/note.txt"
mcopy -i "$full" "$work/note.txt" "::/Gone/note.txt"
mdeltree -i "$full" "::/Gone"
cut=$work/cut-600m.img
head -c 629145600 "$full" >"$cut"
rm -f "$full"

# b.
crafted=$work/deep-search-slow.img
cp "$root/fuzz/corpus/volume/deep-search-slow.volume" "$crafted"
chmod u+w "$crafted"
truncate -s 256M "$crafted"

status=0
for image in "$cut" "$crafted"; do
  figures=$(python3 "$bench/wall_time.py" --interleaved --runs "$runs" -- cat "$image" -- "$cli" scan "$image" \
            -- "$cli" scan --deep "$image")
  summary=$("$cli" scan --deep --json "$image" | python3 -c \
    'import json, sys; s = json.load(sys.stdin)["summary"].get("lostClusterSearch", {}); print(s.get("freeClustersRead"), s.get("freeClustersPastEnd"))')
  python3 - "$(basename "$image")" "$figures" "$summary" <<'PY' || status=1
import json, sys
name, figures, summary = sys.argv[1], json.loads(sys.argv[2]), sys.argv[3].split()
cat, plain, deep = (f["median"] for f in figures)
ok = deep <= plain + cat + 0.05
print(f"{name}: scan --deep {deep * 1000:.0f} ms, scan {plain * 1000:.0f} ms, cat {cat * 1000:.0f} ms "
      f"(target scan --deep <= scan + cat + 50 ms: {'holds' if ok else 'MISSED'}); "
      f"free clusters read {summary[0]}, past the end {summary[1]}")
sys.exit(0 if ok else 1)
PY
done
exit "$status"
