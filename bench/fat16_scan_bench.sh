#!/bin/sh
# The FAT16 scan benchmark: times the scan of 10,000 and 100,000 deleted files
# (bench/scan_bench, median of repetitions; into the record array and for output only),
# checks that ten times the records take at most 10 times as long, and measures the peak
# memory of the command-line scan of each: at most 250 bytes a record at 100,000 records
# (the whole process's peak divided by the records). Exit status 1 when a target is missed.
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
held = True
for kind in ("BM_Fat16Scan", "BM_Fat16ScanForOutput"):
    small = median[f"{kind}/directories:100"]
    large = median[f"{kind}/directories:1000"]
    for r in (small, large):
        read = f", {r['bytes_read'] / 1024:.0f} KiB read" if "bytes_read" in r else ""
        print(f"{r['run_name']}: median {r['real_time']:.2f} {r['time_unit']}, {r['records']:.0f} records{read}")
    ratio = large["real_time"] / small["real_time"]
    held = held and ratio <= 10
    print(f"{kind}: time ratio 100,000 / 10,000 records: {ratio:.2f} "
          f"(target <= 10: {'holds' if ratio <= 10 else 'MISSED'})")
sys.exit(0 if held else 1)
PY

for directories in 100 1000; do
  "$build/bench/make-scan-bench-volume" "$directories" "$out/fat16-$directories.img" >/dev/null
done
python3 "$root/bench/scan_memory.py" --cli "$build/salvexa-vantro-cli" "$out/fat16-100.img" "$out/fat16-1000.img"
python3 - "$root/bench" "$build/salvexa-vantro-cli" "$out/fat16-1000.img" <<'PY' || status=1
import json, subprocess, sys
sys.path.insert(0, sys.argv[1])
from scan_memory import scan_peak_kib
cli, image = sys.argv[2], sys.argv[3]
# The peak first: a child spawned while this process holds the parsed listing would be
# charged with this process's memory.
peak_bytes = scan_peak_kib(cli, image) * 1024
records = json.loads(subprocess.run([cli, "scan", "--json", image], capture_output=True, check=True).stdout)["recordCount"]
per_record = peak_bytes / records
print(f"{image}: {records} records, {per_record:.0f} bytes a record of peak memory, the whole process "
      f"(target <= 250: {'holds' if per_record <= 250 else 'MISSED'})")
sys.exit(0 if per_record <= 250 else 1)
PY
exit $status
