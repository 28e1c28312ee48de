#!/usr/bin/env bash
# Sets up and builds, then opens the bundled sample floppy volume in the window program
# when a display is there; without one it scans the sample with the CLI and recovers its
# deleted files into a fresh directory.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null

cli=build/default/salvexa-vantro-cli
window=build/default/ui/salvexa-vantro
sample=build/default/sample/sample-floppy.img

# Only what runs is built: the window program when there is a display, else the CLI.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cmake --build --preset default --target salvexa-vantro sample_volume
  echo "== salvexa-vantro $sample (the sample is drive A:; press its button to scan it)"
  exec "$window" "$sample"
fi
cmake --build --preset default --target salvexa-vantro-cli sample_volume
echo "== no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the CLI instead"
echo "== salvexa-vantro-cli scan $sample"
"$cli" scan "$sample"

destination=$(mktemp -d "${TMPDIR:-/tmp}/salvexa-recovered-XXXXXX")
echo
echo "== salvexa-vantro-cli recover --to $destination --all $sample"
"$cli" recover --to "$destination" --all "$sample"
echo
echo "== recovered files in $destination"
ls -l "$destination"
