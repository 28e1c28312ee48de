#!/usr/bin/env bash
# Sets up and builds, then opens the bundled sample floppy volume in the window program
# when a display is there; without one it scans the sample with the CLI and recovers its
# deleted files into a fresh directory.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target salvexa-vantro-cli sample_volume

cli=build/default/salvexa-vantro-cli
window=build/default/ui/salvexa-vantro
sample=build/default/sample/sample-floppy.img

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$window" ]; then
  echo "== salvexa-vantro $sample (the sample is drive A:; press its button to scan it)"
  exec "$window" "$sample"
fi
if [ -x "$window" ]; then
  echo "== no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the CLI instead"
else
  echo "== the window program was not built (SV_BUILD_UI is off): running the CLI instead"
fi
echo "== salvexa-vantro-cli scan $sample"
"$cli" scan "$sample"

destination=$(mktemp -d "${TMPDIR:-/tmp}/salvexa-recovered-XXXXXX")
echo
echo "== salvexa-vantro-cli recover --to $destination --all $sample"
"$cli" recover --to "$destination" --all "$sample"
echo
echo "== recovered files in $destination"
ls -l "$destination"
