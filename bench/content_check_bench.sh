#!/bin/sh
# The cost of the content check on a card of photos: SV_PHOTOS deleted JPEGs (default 5000)
# of 1 to 6 MiB on a FAT32 volume made by mkfs.fat and mtools, the photos real JPEGs made
# by ImageMagick (a few distinct ones, each copied many times under its own name). On a
# warm cache, in turns, the median of SV_RUNS runs (default 3) of
#   - recover --all against recover --all --check: target, checking adds at most 25%;
#   - reading the deleted photos' bytes once (every file read back from a recovered tree)
#     against scan --check, which reads them in place: target, at most 1.5 times as long.
# The card is made once under bench/out/ (about 3.5 MiB a photo: 17 GiB for 5000) and kept.
#
#   cmake --preset default && cmake --build --preset default
#   SV_PHOTOS=500 bench/content_check_bench.sh [CLI]
# Exit status 1 when a target is missed, 2 when a tool is missing.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
bench=$root/bench
. "$bench/require_tools.sh"
require_tools mkfs.fat mcopy mdel convert python3
cli=${1:-${SV_CLI:-$root/build/default/salvexa-vantro-cli}}
photos=${SV_PHOTOS:-5000}
runs=${SV_RUNS:-3}
mkdir -p "$bench/out"
image=$bench/out/photo-card-$photos.img

if [ ! -f "$image" ]; then
  made=$(mktemp -d "${TMPDIR:-/tmp}/sv-photo-card.XXXXXX")
  trap 'rm -rf "$made"' EXIT INT TERM
  # Eight distinct photos from about 1 to 6 MiB: noise at high quality compresses as a
  # detailed photo does.
  for n in 1 2 3 4 5 6 7 8; do
    side=$((1000 + n * 200))
    convert -seed "$n" -size "${side}x$((side * 3 / 4))" xc:gray +noise Random -quality 97 "$made/base$n.jpg"
  done
  bytes=$(python3 -c "
import os,sys
sizes=[os.path.getsize(os.path.join(sys.argv[1],f'base{n}.jpg')) for n in range(1,9)]
n=int(sys.argv[2]); print(sum(sizes[i%8] for i in range(n)))" "$made" "$photos")
  # Room for the photos and their directory, a tenth to spare.
  kib=$((bytes / 1024 + bytes / 10240 + 65536))
  rm -f "$image.part"
  mkfs.fat -C -F 32 -n CARD "$image.part" "$kib" >/dev/null
  export MTOOLS_SKIP_CHECK=1
  mmd -i "$image.part" ::/DCIM ::/DCIM/100PHOTO
  i=0
  while [ "$i" -lt "$photos" ]; do
    # mcopy takes many files at once: a hundred a call.
    batch=""
    j=0
    while [ "$j" -lt 100 ] && [ "$i" -lt "$photos" ]; do
      name=$(printf 'IMG_%04d.JPG' "$i")
      ln -f "$made/base$((i % 8 + 1)).jpg" "$made/$name"
      batch="$batch $made/$name"
      i=$((i + 1))
      j=$((j + 1))
    done
    # shellcheck disable=SC2086
    mcopy -i "$image.part" $batch ::/DCIM/100PHOTO/
    rm -f $batch
  done
  mdel -i "$image.part" "::/DCIM/100PHOTO/*.JPG"
  mv "$image.part" "$image"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/sv-content-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cat "$image" >/dev/null

python3 - "$cli" "$image" "$work" "$runs" "$photos" <<'PY'
import os, shutil, statistics, subprocess, sys, time
cli, image, work, runs, photos = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])

def run(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    return time.perf_counter() - start, done.stdout.decode("utf-8", "replace")

def recover(check, n):
    target = os.path.join(work, f"out-{n}-{int(check)}")
    seconds, out = run([cli, "recover", "--all", "--quiet", "--to", target, image] + (["--check"] if check else []))
    shutil.rmtree(target)
    os.sync()
    return seconds, out

def read_once(top):
    start = time.perf_counter()
    total = 0
    for directory, _, names in os.walk(top):
        for name in names:
            with open(os.path.join(directory, name), "rb") as f:
                while chunk := f.read(1 << 20):
                    total += len(chunk)
    return time.perf_counter() - start, total

# The photos' bytes once, read back from a recovered tree kept for it.
reference = os.path.join(work, "reference")
run([cli, "recover", "--all", "--quiet", "--to", reference, image])
read_once(reference)
plain, checked, scans, reads = [], [], [], []
summary = ""
for n in range(runs):
    for step in ((0, 1, 2, 3) if n % 2 == 0 else (3, 2, 1, 0)):
        if step == 0:
            plain.append(recover(False, n)[0])
        elif step == 1:
            seconds, out = recover(True, n)
            checked.append(seconds)
            summary = out.strip().splitlines()[-1]
        elif step == 2:
            scans.append(run([cli, "scan", "--check", "--quiet", image])[0])
        else:
            seconds, total = read_once(reference)
            reads.append(seconds)
p, c, s, r = (statistics.median(x) * 1000 for x in (plain, checked, scans, reads))
print(f"card: {photos} deleted photos, {total / 2**20:.0f} MiB")
print(f"recover --all:          {p:.0f} ms (runs: " + ", ".join(f"{x * 1000:.0f}" for x in plain) + ")")
print(f"recover --all --check:  {c:.0f} ms (runs: " + ", ".join(f"{x * 1000:.0f}" for x in checked) + ")")
print(f"  {summary}")
added = c / p - 1
print(f"checking adds {added * 100:.0f}% (target <= 25%: {'holds' if added <= 0.25 else 'MISSED'})")
print(f"read the photos' bytes once: {r:.0f} ms (runs: " + ", ".join(f"{x * 1000:.0f}" for x in reads) + ")")
print(f"scan --check:           {s:.0f} ms (runs: " + ", ".join(f"{x * 1000:.0f}" for x in scans) + ")")
ratio = s / r
print(f"scan --check / read once {ratio:.2f} (target <= 1.5: {'holds' if ratio <= 1.5 else 'MISSED'})")
sys.exit(0 if added <= 0.25 and ratio <= 1.5 else 1)
PY
