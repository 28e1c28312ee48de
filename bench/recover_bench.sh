#!/bin/sh
# The recovery benchmark. Makes (once; cached under bench/out/) a sparse 512 MiB FAT32
# image with mkfs.fat holding one deleted, contiguous 256 MiB file of seeded bytes (mcopy,
# then mdel). Then, on a warm cache, it times
#   a. dd if=IMAGE iflag=skip_bytes skip=OFFSET bs=1M count=256 of=/dev/null
#   b. recover_bench: RecoverFile of the file into a destination directory, beside 1 MiB
#      preads of the same bytes and a plain read-and-write copy of them,
#   c. the whole command-line program, `recover --path "Large recording.bin" --to DEST
#      IMAGE`, against `dd ... bs=1M count=256 of=DEST/dd-copy.bin`, a new file on the same
#      file system; the runs take turns, and each output file is removed (and the removal
#      synced) before the next run, outside the timing,
# and checks the target: the whole program <= 1.0 x dd to a new file (medians). a and b
# show where the time goes (reading alone, RecoverFile inside one process).
#
#   cmake --preset default && cmake --build --preset default
#   bench/recover_bench.sh [RECOVER_BENCH [CLI]]
#       # RECOVER_BENCH defaults to $SV_RECOVER_BENCH, else build/default/bench/recover_bench;
#       # CLI to $SV_CLI, else build/default/salvexa-vantro-cli
# SV_RUNS sets the dd runs and benchmark repetitions (default 5); SV_RECOVER_DEST the
# destination directory (default bench/out/recover-dest; it is emptied). Exit status 1
# when a target is missed.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
binary=${1:-${SV_RECOVER_BENCH:-$root/build/default/bench/recover_bench}}
cli=${2:-${SV_CLI:-$root/build/default/salvexa-vantro-cli}}
runs=${SV_RUNS:-5}
# Bump when the image or the steps below change, so that a stale image is not reused.
version=recover-v1
out=$bench/out
image=$out/$version.img
dest=${SV_RECOVER_DEST:-$out/recover-dest}
file_mib=256

if [ ! -x "$binary" ]; then
  echo "no benchmark at $binary: build it with 'cmake --preset default && cmake --build --preset default'," \
       "or give its path as the argument or in SV_RECOVER_BENCH" >&2
  exit 2
fi
if [ ! -x "$cli" ]; then
  echo "no program at $cli: build it, or give its path as the second argument or in SV_CLI" >&2
  exit 2
fi
. "$(dirname "$0")/require_tools.sh"
require_tools mkfs.fat mcopy mdel python3 truncate dd
mkdir -p "$out"

if [ ! -f "$image" ]; then
  echo "making $image ..."
  work=$(mktemp -d "${TMPDIR:-/tmp}/sv-recover-bench.XXXXXX")
  trap 'rm -rf "$work"' EXIT INT TERM
  export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null SOURCE_DATE_EPOCH=1700000000
  python3 -c "
import random, sys
random.seed(20240517)
with open(sys.argv[1], 'wb') as f:
    for _ in range(int(sys.argv[2])):
        f.write(random.randbytes(1 << 20))
" "$work/large.bin" "$file_mib"
  volume=$work/volume.img
  truncate -s 512M "$volume"
  mkfs.fat -F 32 -S 512 -s 8 --invariant -i 5A1E0001 -n RECOVER "$volume" >/dev/null
  mcopy -i "$volume" "$work/large.bin" "::/Large recording.bin"
  mdel -i "$volume" "::/Large recording.bin"
  mv "$volume" "$image"
  rm -rf "$work"
  trap - EXIT INT TERM
fi

# Where the deleted file's data starts: its start cluster from the root directory.
offset=$(python3 -c "
import struct, sys
img = open(sys.argv[1], 'rb')
boot = img.read(512)
bps, spc, reserved, fats = struct.unpack_from('<HBHB', boot, 11)
fat_sectors, root = struct.unpack_from('<I', boot, 36)[0], struct.unpack_from('<I', boot, 44)[0]
first_data = reserved + fats * fat_sectors
img.seek(((root - 2) * spc + first_data) * bps)
for _ in range(spc * bps // 32):
    e = img.read(32)
    if e[0] == 0xE5 and e[11] != 0x0F and struct.unpack_from('<I', e, 28)[0] > 0:
        cluster = (struct.unpack_from('<H', e, 20)[0] << 16) | struct.unpack_from('<H', e, 26)[0]
        print(((cluster - 2) * spc + first_data) * bps)
        break
" "$image")

mkdir -p "$dest"
find "$dest" -mindepth 1 -delete

# Warm the cache, then the best of the dd runs.
cat "$image" >/dev/null
dd_seconds=$(python3 -c "
import subprocess, sys, time
best = None
for _ in range(int(sys.argv[3])):
    start = time.perf_counter()
    subprocess.run(['dd', 'if=' + sys.argv[1], 'iflag=skip_bytes', 'skip=' + sys.argv[2], 'bs=1M',
                    'count=' + sys.argv[4], 'of=/dev/null'], check=True, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None or elapsed < best else best
print(f'{best:.4f}')
" "$image" "$offset" "$runs" "$file_mib")

report=$out/recover-bench.json
"$binary" --benchmark_repetitions="$runs" --benchmark_display_aggregates_only=true --benchmark_out="$report" --benchmark_out_format=json \
  "$image" "$dest"

status=0
python3 - "$report" "$dd_seconds" <<'EOF' || status=1
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
dd = float(sys.argv[2])
def best(name):
    times = [r["real_time"] for r in runs
             if r.get("run_name", "").split("/")[0] == name and r.get("run_type") == "iteration"]
    return min(times) / 1000.0  # milliseconds -> seconds
recover = best("BM_RecoverFile")
pread = best("BM_PreadSameBytes")
copy = best("BM_PreadAndWriteSameBytes")
print(f"dd to /dev/null        {dd * 1000:8.1f} ms")
print(f"pread 1 MiB blocks     {pread * 1000:8.1f} ms")
print(f"pread + write copy     {copy * 1000:8.1f} ms")
# Reading into /dev/null writes nothing: a recovery, which must write the file, is measured
# against a copy to a new file below; these figures show where its time goes.
print(f"RecoverFile            {recover * 1000:8.1f} ms   = {recover / dd:.2f} x dd to /dev/null, "
      f"{recover / copy:.2f} x the pread + write copy")
EOF

# The whole program against dd to a new file, in turns.
python3 - "$cli" "$image" "$offset" "$dest" "$runs" "$file_mib" <<'EOF' || status=1
import os, statistics, subprocess, sys, time
cli, image, offset, dest, runs, mib = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6]
name = "Large recording.bin"
size = int(mib) << 20

def fresh(path):
    if os.path.lexists(path):
        os.remove(path)
    os.sync()

def timed(command, output):
    fresh(output)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    if done.returncode != 0 or os.path.getsize(output) != size:
        sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr.decode('utf-8', 'replace').strip()}")
    return elapsed

dd_out = os.path.join(dest, "dd-copy.bin")
recovered = os.path.join(dest, name)
dd = ["dd", "if=" + image, "iflag=skip_bytes", "skip=" + offset, "bs=1M", "count=" + mib, "of=" + dd_out]
recover = [cli, "recover", "--path", name, "--to", dest, image]
dds, clis = [], []
timed(dd, dd_out)
timed(recover, recovered)
for n in range(runs):
    # Turn about, starting with each side in turn.
    steps = [(dd, dds, dd_out), (recover, clis, recovered)]
    for command, times, output in steps if n % 2 == 0 else reversed(steps):
        times.append(timed(command, output))
with open(dd_out, "rb") as a, open(recovered, "rb") as b:
    same = a.read() == b.read()
fresh(dd_out)
fresh(recovered)
if not same:
    sys.exit("the recovered file differs from the bytes dd copied")
dd_ms = statistics.median(dds) * 1000
cli_ms = statistics.median(clis) * 1000
print(f"dd to a new file       {dd_ms:8.1f} ms   (median of {runs}: " + ", ".join(f"{s * 1000:.0f}" for s in dds) + ")")
print(f"salvexa-vantro-cli     {cli_ms:8.1f} ms   (median of {runs}: " + ", ".join(f"{s * 1000:.0f}" for s in clis) + ")"
      f" = {cli_ms / dd_ms:.2f} x dd to a new file (target <= 1.0)")
sys.exit(0 if cli_ms <= dd_ms else 1)
EOF
exit $status
