#!/bin/sh
# The FAT16 scan benchmark: times the scan of 10,000 and 100,000 deleted files
# (bench/scan_bench, median of repetitions), checks that ten times the records take at
# most 15 times as long, and measures the peak memory of the command-line scan of each.
# Exit status 1 when the ratio is missed.
#
#   cmake --preset default && cmake --build --preset default
#   bench/fat16_scan_bench.sh            # or SV_BUILD=build/<dir> bench/fat16_scan_bench.sh
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${SV_BUILD:-$root/build/default}
repetitions=${SV_REPETITIONS:-5}
out=$root/bench/out
for tool in bench/scan_bench bench/make-scan-bench-volume salvexa-vantro-cli; do
  if [ ! -x "$build/$tool" ]; then
    echo "missing $build/$tool: build with 'cmake --preset default && cmake --build --preset default' or set SV_BUILD" >&2
    exit 2
  fi
done
mkdir -p "$out"

if ! "$build/bench/scan_bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/fat16-scan-bench.json" --benchmark_out_format=json >/dev/null 2>"$out/fat16-scan-bench.log"; then
  cat "$out/fat16-scan-bench.log" >&2
  exit 1
fi

status=0
python3 - "$out/fat16-scan-bench.json" <<'PY' || status=1
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
median = {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}
for r in runs:
    if r.get("error_occurred"):
        sys.exit(f"{r['run_name']}: {r.get('error_message')}")
small = median["BM_Fat16Scan/directories:100"]
large = median["BM_Fat16Scan/directories:1000"]
for r in (small, large):
    print(f"{r['run_name']}: median {r['real_time']:.2f} {r['time_unit']}, "
          f"{r['records']:.0f} records, {r['bytes_read'] / 1024:.0f} KiB read")
ratio = large["real_time"] / small["real_time"]
print(f"time ratio 100,000 / 10,000 records: {ratio:.2f} (target <= 15: {'holds' if ratio <= 15 else 'MISSED'})")
sys.exit(0 if ratio <= 15 else 1)
PY

for directories in 100 1000; do
  "$build/bench/make-scan-bench-volume" "$directories" "$out/fat16-$directories.img" >/dev/null
done
python3 "$root/bench/scan_memory.py" --cli "$build/salvexa-vantro-cli" "$out/fat16-100.img" "$out/fat16-1000.img"
exit $status
