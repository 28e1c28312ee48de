#!/bin/sh
# Peak memory of the command-line scan on a volume whose FAT is over 40 MiB. Makes (once;
# cached under bench/out/) a sparse 42 GiB FAT32 image with mkfs.fat (4 KiB clusters, one
# FAT copy of 41.9 MiB) holding 2,000 seeded files with long names in 20 directories, of
# which two directories' files and one whole directory are then deleted with mtools. Then
# it measures the peak memory (max RSS) of `scan --json` and `scan --deep --json` and checks:
#   peak <= 1.25 x one FAT copy + 16 MiB
#
#   cmake --preset default && cmake --build --preset default
#   bench/fat32_large_fat_bench.sh [CLI]   # CLI defaults to $SV_CLI, else build/default/salvexa-vantro-cli
# Exit status 1 when the target is missed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
cli=${1:-${SV_CLI:-$root/build/default/salvexa-vantro-cli}}
# Bump when the tree, the sizes or the steps below change, so that a stale image is not reused.
version=fat32-large-fat-v1
out=$bench/out
image=$out/$version.img

if [ ! -x "$cli" ]; then
  echo "no CLI at $cli: build it with 'cmake --preset default && cmake --build --preset default'," \
       "or give its path as the argument or in SV_CLI" >&2
  exit 2
fi
. "$(dirname "$0")/require_tools.sh"
require_tools mkfs.fat mcopy mdel mdeltree python3 truncate
mkdir -p "$out"

if [ ! -f "$image" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/sv-large-fat.XXXXXX")
  trap 'rm -rf "$work"' EXIT INT TERM
  export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null SOURCE_DATE_EPOCH=1700000000 TZ=UTC
  python3 - "$work/tree" <<'PY'
import os, random, sys
tree = sys.argv[1]
rng = random.Random(42)
for d in range(1, 21):
    folder = os.path.join(tree, f"folder number {d}")
    os.makedirs(folder)
    for f in range(1, 101):
        with open(os.path.join(folder, f"a file with a long name {f}.dat"), "wb") as out:
            out.write(rng.randbytes(300 * f))
PY
  volume=$work/volume.img
  truncate -s 42G "$volume"
  mkfs.fat -F 32 -S 512 -s 8 -f 1 --invariant -i 5A1E0042 -n LARGEFAT "$volume" >/dev/null
  (cd "$work/tree" && mcopy -s -m -i "$volume" ./* ::/)
  mdel -i "$volume" "::/folder number 1/*" "::/folder number 2/*"
  mdeltree -i "$volume" "::/folder number 3"
  mv "$volume" "$image"
  rm -rf "$work"
  trap - EXIT INT TERM
fi

layout=$(python3 "$bench/fat32_layout.py" "$image")
plain=$(cd "$bench" && python3 -B -c 'import sys; from scan_memory import scan_peak_kib; print(scan_peak_kib(sys.argv[1], sys.argv[2]))' "$cli" "$image")
deep=$(cd "$bench" && python3 -B - "$cli" "$image" <<'PY'
import os, sys
from scan_memory import run_measured
code, _, peak = run_measured([os.path.abspath(sys.argv[1]), "scan", "--deep", "--json", sys.argv[2]])
if code != 0:
    sys.exit(f"scan --deep --json exited with {code}")
print(peak)
PY
)

python3 - "$layout" "$plain" "$deep" <<'PY'
import json, sys
layout = json.loads(sys.argv[1])
fat_mib = layout["fatBytes"] / (1 << 20)
limit = 1.25 * fat_mib + 16
held = True
for label, kib in (("scan --json", int(sys.argv[2])), ("scan --deep --json", int(sys.argv[3]))):
    mib = kib / 1024
    ok = mib <= limit
    held = held and ok
    print(f"{label}: peak memory {mib:.1f} MiB = {mib / fat_mib:.2f} x the FAT copy of {fat_mib:.1f} MiB "
          f"(target <= 1.25 x FAT + 16 MiB = {limit:.1f} MiB: {'holds' if ok else 'MISSED'})")
sys.exit(0 if held else 1)
PY
