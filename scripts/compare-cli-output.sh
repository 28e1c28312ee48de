#!/usr/bin/env bash
# Compares what the CLI prints and recovers with what the CLI of another revision does:
#   scripts/compare-cli-output.sh REV [CLI]
# REV is built in a temporary worktree; CLI defaults to this tree's default build. The
# volumes: the sample floppy and real FAT12, FAT16 and FAT32 volumes made by mkfs.fat and
# mtools with fixed ids and times. For each, `scan`, `scan --json`, `scan --no-long-names`
# and `recover --all` must give byte-identical output and identical recovered files.
#
# SV_NEW_CLI_OPTIONS holds options that the new CLI alone gets after the command name (for
# example "--threads 1", which the older CLI may not know), split at spaces:
#   SV_NEW_CLI_OPTIONS="--threads 1" scripts/compare-cli-output.sh REV
set -euo pipefail
cd "$(dirname "$0")/.."

rev=${1:?usage: scripts/compare-cli-output.sh REV [CLI]}
new_cli=$(realpath "${2:-build/default/salvexa-vantro-cli}")
sample=$(realpath build/default/sample/sample-floppy.img)

work=$(mktemp -d "${TMPDIR:-/tmp}/salvexa-compare-XXXXXX")
cleanup() {
  git worktree remove --force "$work/old-tree" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

git worktree add --detach -q "$work/old-tree" "$rev"
cmake -S "$work/old-tree" -B "$work/old-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$work/old-build" --target salvexa-vantro-cli >/dev/null
old_cli="$work/old-build/salvexa-vantro-cli"
read -r -a new_options <<<"${SV_NEW_CLI_OPTIONS:-}"

export MTOOLS_SKIP_CHECK=1 SOURCE_DATE_EPOCH=1715949296 LC_ALL=C.UTF-8
make_volume() {  # name bits size-kib extra-mkfs-args...
  local image="$work/$1.img" bits=$2 kib=$3
  shift 3
  mkfs.fat -C --invariant -i 5A1E0001 -n SALVEXA -F "$bits" "$@" "$image" "$kib" >/dev/null
  head -c 7000 /dev/zero | tr '\0' 'a' >"$work/big"
  echo small >"$work/small"
  mcopy -i "$image" "$work/small" ::/keep.txt
  mcopy -i "$image" "$work/big" "::/Holiday photo 2024.jpg"
  mmd -i "$image" "::/Projects" "::/Projects/Deep Folder" "::/Trash Dir" "::/Trash Dir/SUB"
  mcopy -i "$image" "$work/big" "::/Projects/Deep Folder/notes about things.txt"
  mcopy -i "$image" "$work/small" "::/Trash Dir/SUB/two.txt"
  mcopy -i "$image" "$work/big" "::/Trash Dir/one file.bin"
  for i in $(seq 1 30); do mcopy -i "$image" "$work/small" "::/filler number $i.txt"; done
  mdel -i "$image" "::/Holiday photo 2024.jpg" "::/Projects/Deep Folder/notes about things.txt"
  mdeltree -i "$image" "::/Trash Dir"
  echo "$image"
}

volumes=("$sample"
         "$(make_volume fat12 12 1440)"
         "$(make_volume fat16 16 16384)"
         "$(make_volume fat32 32 65536 -s 1)")

differences=0
run_both() {  # label command args...
  local label=$1 command=$2
  shift 2
  local old_out="$work/old.out" new_out="$work/new.out"
  set +e
  "$old_cli" "$command" "$@" >"$old_out" 2>&1
  local old_rc=$?
  "$new_cli" "$command" ${new_options[@]+"${new_options[@]}"} "$@" >"$new_out" 2>&1
  local new_rc=$?
  set -e
  if [ "$old_rc" != "$new_rc" ] || ! cmp -s "$old_out" "$new_out"; then
    echo "DIFFERENT: $label (exit $old_rc / $new_rc)"
    diff "$old_out" "$new_out" | head -20 || true
    differences=$((differences + 1))
  else
    echo "same: $label"
  fi
}

for volume in "${volumes[@]}"; do
  name=$(basename "$volume")
  run_both "$name scan" scan "$volume"
  run_both "$name scan --json" scan --json "$volume"
  run_both "$name scan --no-long-names" scan --no-long-names "$volume"
  rm -rf "$work/to"
  mkdir -p "$work/to/old" "$work/to/new"
  # The destination path is part of the report: both runs write to the same path in turn.
  set +e
  "$old_cli" recover --to "$work/to/out" --all "$volume" >"$work/old.out" 2>&1
  old_rc=$?
  mv "$work/to/out" "$work/to/old/out" 2>/dev/null
  "$new_cli" recover ${new_options[@]+"${new_options[@]}"} --to "$work/to/out" --all "$volume" >"$work/new.out" 2>&1
  new_rc=$?
  mv "$work/to/out" "$work/to/new/out" 2>/dev/null
  set -e
  if [ "$old_rc" != "$new_rc" ] || ! cmp -s "$work/old.out" "$work/new.out" ||
     ! diff -r "$work/to/old" "$work/to/new" >/dev/null; then
    echo "DIFFERENT: $name recover --all (exit $old_rc / $new_rc)"
    diff "$work/old.out" "$work/new.out" | head -20 || true
    differences=$((differences + 1))
  else
    echo "same: $name recover --all ($(find "$work/to/new" -type f | wc -l) files)"
  fi
done

if [ "$differences" -ne 0 ]; then
  echo "$differences outputs differ from $rev"
  exit 1
fi
echo "every output is the same as $rev's${SV_NEW_CLI_OPTIONS:+ (new CLI with $SV_NEW_CLI_OPTIONS)}"
