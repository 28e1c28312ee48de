#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS (default 60), all at once,
# each on its working corpus build/fuzz/corpus/<target> seeded from the generated seeds and
# the committed corpus fuzz/corpus/<target>. Prints per target executions per second,
# corpus size and coverage. Exits non-zero when a target crashes, times out or hits the
# memory limit; the input that did it is left under build/fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
targets=(volume name partition content)
build=build/fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

pids=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$build/artifacts/$target" "$build/logs"
  cp -n "$build/fuzz/seeds/$target/"* "$corpus/" 2>/dev/null || true
  cp -n "fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
  "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" "$corpus" \
    >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  log="$build/logs/$target.log"
  rc=0
  wait "${pids[$i]}" || rc=$?
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  files=$(find "$build/corpus/$target" -type f | wc -l)
  printf '%-10s exec/s %-8s runs %-10s corpus %-6s cov %-6s ft %s\n' \
    "$target" "${speed:-?}" "${runs:-?}" "$files" "${cov:-?}" "${ft:-?}"
  if [ "$rc" -ne 0 ]; then
    status=1
    echo "$target: the fuzzer failed (exit $rc); see $log" >&2
    grep -E 'ERROR: |SUMMARY: |Test unit written to' "$log" >&2 || true
  fi
done
exit "$status"
