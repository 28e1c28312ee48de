#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, where they are missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  dosfstools mtools exfatprogs exfat-fuse
  python3 tzdata
  qt6-base-dev libgl-dev fonts-dejavu-core fonts-dejavu-extra
  clang libclang-rt-14-dev
  libcli11-dev libblkid-dev libssl-dev
  libmagic-dev zlib1g-dev liblzma-dev
  imagemagick zip gzip xz-utils sox lame ffmpeg
  e2fsprogs fdisk bsdutils python3-jsonschema
  lintian desktop-file-utils file dpkg-dev man-db bsdextrautils util-linux
  fusefat fuse dbus-daemon python3-dbus python3-gi xvfb xauth
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
