#!/usr/bin/env bash
# Configures and builds the given presets (default: debug and final): everything, or with
# `--target NAME` (repeatable) only those targets and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
presets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --target) targets+=(--target "$2"); shift 2 ;;
    *) presets+=("$1"); shift ;;
  esac
done
[ ${#presets[@]} -gt 0 ] || presets=(debug final)
jobs=${JOBS:-$(nproc)}
for p in "${presets[@]}"; do
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" -j "$jobs" ${targets[@]+"${targets[@]}"}
done
