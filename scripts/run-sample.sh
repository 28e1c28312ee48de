#!/usr/bin/env bash
# Sets up, builds, and scans the bundled sample floppy volume.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default

sample=build/default/sample/sample-floppy.img
echo "== salvexa-vantro-cli scan $sample"
build/default/salvexa-vantro-cli scan "$sample"
