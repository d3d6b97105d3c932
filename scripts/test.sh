#!/usr/bin/env bash
# Sets up, builds both presets and the sanitiser build, and runs every test in each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
presets=(debug final sanitize)
scripts/build.sh "${presets[@]}"
status=0
for p in "${presets[@]}"; do
  echo "== tests: $p"
  ctest --preset "$p" -j "${JOBS:-$(nproc)}" || status=1
done
exit $status
