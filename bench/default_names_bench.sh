#!/bin/sh
# Recovering N deleted files of one directory that all need a default name (QDX_nnnn),
# for N = 1000, 2000 and 4000: the time per file must stay flat. Each N is recovered into
# a fresh directory SV_RUNS times (default 5), the median counts. Target: the time per file
# at 2N is at most 1.25 times the time per file at N.
#
#   cmake --preset default && cmake --build --preset default
#   bench/default_names_bench.sh [CLI]   # CLI defaults to $SV_CLI, else build/default/salvexa-vantro-cli
# Exit status 1 when the target is missed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-${SV_CLI:-$root/build/default/salvexa-vantro-cli}}
maker=$(dirname "$cli")/bench/make-default-names-volume
runs=${SV_RUNS:-5}
. "$root/bench/require_tools.sh"
require_tools python3
[ -x "$maker" ] || { echo "no $maker: build the default preset with the benchmarks" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sv-default-names.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
for n in 1000 2000 4000; do "$maker" "$n" "$work/names-$n.img"; done

python3 - "$cli" "$work" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time
cli, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
per_file = {}
for n in (1000, 2000, 4000):
    image = os.path.join(work, "names-%d.img" % n)
    times = []
    for run in range(runs + 1):
        out = os.path.join(work, "out")
        start = time.perf_counter()
        subprocess.run([cli, "recover", "--all", "--quiet", "--to", out, image],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - start
        written = len(os.listdir(os.path.join(out, "names")))
        shutil.rmtree(out)
        if written != n:
            sys.exit("recovered %d of %d files" % (written, n))
        if run > 0:  # the first run warms the cache
            times.append(elapsed)
    per_file[n] = statistics.median(times) / n
    print("%5d files: %.3f s, %.1f us a file" % (n, statistics.median(times), per_file[n] * 1e6))
worst = max(per_file[2000] / per_file[1000], per_file[4000] / per_file[2000])
print("time a file at 2N against N: at most %.2fx (target 1.25x)" % worst)
sys.exit(0 if worst <= 1.25 else 1)
PY
