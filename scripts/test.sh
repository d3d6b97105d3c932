#!/usr/bin/env bash
# Sets up, checks every include against the layer order and that engine code includes only the
# stand-ins' API headers, builds both presets and the sanitiser build, and runs every test in
# each; then builds the fuzz preset and runs every fuzz target over its committed corpus and
# briefly beyond it (FUZZ_SECONDS each, default 15), so that a fault found once stays mended.
# Each preset builds only what it runs (the tests and the tools and content they run; the fuzz
# targets). The time each stage took is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
stages=()
stage_start=0
begin() {
  echo "== $1"
  stages+=("$1")
  stage_start=$SECONDS
}
times=()
end() { times+=($((SECONDS - stage_start))); }
summary() {
  # A stage that stopped the run counts up to now.
  [ ${#times[@]} -eq ${#stages[@]} ] || times+=($((SECONDS - stage_start)))
  echo "== stage times"
  local total=0
  for i in "${!stages[@]}"; do
    printf '%-20s %4d:%02d\n' "${stages[$i]}" $((times[$i] / 60)) $((times[$i] % 60))
    total=$((total + times[$i]))
  done
  printf '%-20s %4d:%02d\n' "total" $((total / 60)) $((total % 60))
}
trap summary EXIT
begin setup
scripts/setup.sh
end
status=0
# First and apart: a broken edge is reported at once, and the builds and tests still run.
begin layers
scripts/check-layers.sh || status=1
scripts/check-platform-api.sh || status=1
end
# Each preset is built and tested in turn. ORV_PRUNE_BUILDS=1 (CI's) removes a preset's build
# once its tests have run, so the disk holds one build at a time (the sanitiser build alone is
# several gigabytes).
prune() { [ "${ORV_PRUNE_BUILDS:-0}" != 1 ] || rm -rf "build/$1"; }
for p in debug final sanitize; do
  begin "build: $p"
  scripts/build.sh --target orv_tests "$p"
  end
  begin "tests: $p"
  ctest --preset "$p" -j "${JOBS:-$(nproc)}" || status=1
  end
  prune "$p"
done
begin "build: fuzz"
scripts/build.sh --target orv_fuzz fuzz
end
begin fuzz
# Each target is one process on one core for its time: half the cores, up to four (each may take
# 2.5 GB).
cores=$(nproc)
FUZZ_WORKERS=${FUZZ_WORKERS:-$((cores >= 8 ? 4 : cores >= 4 ? 2 : 1))} scripts/fuzz.sh "${FUZZ_SECONDS:-15}" || status=1
end
exit $status
