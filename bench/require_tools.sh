# Sourced by the benchmark scripts. require_tools TOOL...: exits 2 with a message naming
# the first tool that is not on PATH (scripts/setup.sh installs them).
require_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "missing $tool (scripts/setup.sh installs dosfstools, mtools and python3)" >&2
      exit 2
    fi
  done
}
