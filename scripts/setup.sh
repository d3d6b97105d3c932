#!/usr/bin/env bash
# Installs the Debian packages the build needs; calls apt-get only when one is missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config zlib1g-dev
          libgtest-dev libgmock-dev libbenchmark-dev sox libsmf-dev libsdl2-dev libpng-dev
          liblua5.4-dev libsquish-dev libfreetype-dev fonts-dejavu-core ccache libmpeg2-4-dev)
# The window test: a virtual display, keys sent to it and its windows read back.
packages+=(xvfb xdotool x11-apps)
missing=()
# The fuzz preset: clang with its sanitiser and libFuzzer runtimes.
packages+=(clang libclang-rt-14-dev)
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
