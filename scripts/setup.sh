#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Corvalis
# needs. Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  xvfb xauth x11-utils imagemagick fonts-wine fonts-dejavu-core
  qt6-translations-l10n openbox xdotool xclip
  python3 time
  emscripten chromium nodejs dpkg-dev
  libcapstone-dev nlohmann-json3-dev binutils-m68k-linux-gnu gcc-m68k-linux-gnu
  appstream desktop-file-utils groff-base
)
# npm comes with nodejs where that is not Debian's own; Debian's is separate.
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
