#!/bin/sh
# The search for lost directory clusters on the 4 GiB FAT32 benchmark image (made by
# fat32_scan_bench.sh, which runs first when the image is not there yet). Measures on a
# warm cache and checks against the targets:
#   a. wall time of the whole `salvexa-vantro-cli scan --deep IMG` process, and of
#      `deep_scan_bench --deep IMG` (the scan through the document, no listing printed),
#      each <= `cat IMG > /dev/null`
#   b. every deleted file the generator deleted is listed, at least 99% of them at their
#      true path with their long name, size and start cluster; no record of a deleted
#      file matches nothing the generator deleted (no live file, nothing it never wrote)
#
#   cmake --preset default && cmake --build --preset default
#   bench/fat32_deep_bench.sh [BUILD_DIR]      # BUILD_DIR defaults to build/default
# SV_RUNS sets the measured runs (default 5). Exit status 1 when a target is missed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
build=${1:-$root/build/default}
runs=${SV_RUNS:-5}
program=$build/bench/deep_scan_bench
cli=$build/salvexa-vantro-cli
image=$bench/out/fat32-scan-v2.img

if [ ! -x "$program" ] || [ ! -x "$cli" ]; then
  echo "no $program or $cli: build with 'cmake --preset default && cmake --build --preset default'" >&2
  exit 2
fi
if [ ! -f "$image" ]; then
  SV_RUNS=1 "$bench/fat32_scan_bench.sh" "$build/salvexa-vantro-cli" >/dev/null
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/sv-deep-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# cat first and last: the machine's load may change while the scans run.
cat_time=$(python3 "$bench/wall_time.py" --runs "$runs" -- cat "$image")
cli_time=$(python3 "$bench/wall_time.py" --runs "$runs" -- "$cli" scan --deep "$image")
cli_plain_time=$(python3 "$bench/wall_time.py" --runs "$runs" -- "$cli" scan "$image")
plain_time=$(python3 "$bench/wall_time.py" --runs "$runs" -- "$program" "$image")
deep_time=$(python3 "$bench/wall_time.py" --runs "$runs" -- "$program" --deep "$image")
cat_again=$(python3 "$bench/wall_time.py" --runs "$runs" -- cat "$image")
"$program" --deep --records "$image" >"$work/records" 2>/dev/null
# What the search costs on its own (its reads straight from the image file): the floor
# under the scan's time, against the whole image read by cat.
search_alone=$("$program" --deep --work "$image" 2>&1 >/dev/null | sed -n 's/^search alone \([0-9.]*\) s.*/\1/p')
search_bytes=$("$program" --deep --work "$image" 2>&1 >/dev/null | sed -n 's/.* reads (\([0-9]*\) bytes.*/\1/p')
figures=$(python3 "$bench/deep_scan_check.py" "$image" "$work/records")

python3 - "$plain_time" "$deep_time" "$cat_time" "$figures" "$runs" "$cli_time" "$cli_plain_time" "$cat_again" "$search_alone" "$search_bytes" "$(stat -c %s "$image")" <<'PY'
import json, sys
plain, deep, cat = (json.loads(a) for a in sys.argv[1:4])
figures = json.loads(sys.argv[4])
runs = sys.argv[5]
cli, cli_plain, cat_again = (json.loads(a) for a in sys.argv[6:9])
search_alone, search_bytes, image_bytes = float(sys.argv[9]), int(sys.argv[10]), int(sys.argv[11])
# The faster of the two cat figures: the target is read against the best cat did.
cat_median = min(cat["median"], cat_again["median"])
held = True

def verdict(ok):
    global held
    held = held and ok
    return "holds" if ok else "MISSED"

cli_ratio = cli["median"] / cat_median
ratio = deep["median"] / cat_median
print(f"a. wall time, median of {runs} warm runs; cat {cat['median'] * 1000:.0f} ms before the scans and "
      f"{cat_again['median'] * 1000:.0f} ms after")
print(f"   salvexa-vantro-cli scan --deep {cli['median'] * 1000:.0f} ms "
      f"(without --deep {cli_plain['median'] * 1000:.0f} ms), ratio {cli_ratio:.2f} "
      f"(target <= 1: {verdict(cli_ratio <= 1)})")
print(f"   deep_scan_bench --deep {deep['median'] * 1000:.0f} ms "
      f"(without the search {plain['median'] * 1000:.0f} ms), ratio {ratio:.2f} (target <= 1: {verdict(ratio <= 1)})")
print(f"   the search alone, one read at a time, one run: {search_alone * 1000:.0f} ms for {search_bytes / image_bytes:.1%} of the image's bytes")
share = figures["truePath"] / figures["deletedFiles"]
print(f"b. {figures['deletedFiles']} deleted files: {figures['truePath']} at their true path ({share:.2%}), "
      f"{figures['lostFolder']} in lost-cluster folders, {figures['missed']} missed, "
      f"{figures['wrongSizeOrStart']} at their path with a wrong size or start, "
      f"{figures['strayRecords']} records matching nothing deleted "
      f"(target >= 99%, none missed, none stray: "
      f"{verdict(share >= 0.99 and figures['missed'] == 0 and figures['strayRecords'] == 0 and figures['wrongSizeOrStart'] == 0)})")
sys.exit(0 if held else 1)
PY
