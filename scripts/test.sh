#!/usr/bin/env bash
# Sets up, checks every include against the layer order and that engine code includes only the
# stand-ins' API headers, builds both presets and the sanitiser build, and runs every test in
# each; then builds the fuzz preset and runs every fuzz target over its committed corpus and
# briefly beyond it (FUZZ_SECONDS each, default 15), so that a fault found once stays mended.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
status=0
# First and apart: a broken edge is reported at once, and the builds and tests still run.
echo "== layers"
scripts/check-layers.sh || status=1
scripts/check-platform-api.sh || status=1
presets=(debug final sanitize)
scripts/build.sh "${presets[@]}"
for p in "${presets[@]}"; do
  echo "== tests: $p"
  ctest --preset "$p" -j "${JOBS:-$(nproc)}" || status=1
done
echo "== fuzz"
FUZZ_WORKERS=${FUZZ_WORKERS:-2} scripts/fuzz.sh "${FUZZ_SECONDS:-15}" || status=1
exit $status
