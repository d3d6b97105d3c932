#!/usr/bin/env bash
# Configures and builds the given presets (default: debug and final).
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(debug final)
jobs=${JOBS:-$(nproc)}
for p in "${presets[@]}"; do
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs"
done
