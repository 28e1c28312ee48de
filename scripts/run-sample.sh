#!/usr/bin/env bash
# Sets up, builds, scans the bundled sample floppy volume and recovers its deleted files
# into a fresh directory.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target salvexa-vantro-cli sample_volume

cli=build/default/salvexa-vantro-cli
sample=build/default/sample/sample-floppy.img
echo "== salvexa-vantro-cli scan $sample"
"$cli" scan "$sample"

destination=$(mktemp -d "${TMPDIR:-/tmp}/salvexa-recovered-XXXXXX")
echo
echo "== salvexa-vantro-cli recover --to $destination --all $sample"
"$cli" recover --to "$destination" --all "$sample"
echo
echo "== recovered files in $destination"
ls -l "$destination"
