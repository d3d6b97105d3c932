#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for SECONDS (default 300) each.
# Each target first runs once over its committed corpus (fuzz/corpus/<name>: seeds and the
# crashers found so far), then mutates from it; what it finds new goes under build/fuzz/work,
# never into the committed corpus, and crashers go under build/fuzz/artifacts/<name>/.
# FUZZ_WORKERS (1 to 8, default 1) runs that many targets at once. Fails if any target fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
workers=${FUZZ_WORKERS:-1}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS]" >&2; exit 2; }
[[ "$workers" =~ ^[1-8]$ ]] || { echo "FUZZ_WORKERS must be 1 to 8" >&2; exit 2; }
scripts/build.sh --target orv_fuzz fuzz
bin=build/fuzz/bin
out=build/fuzz

run_target() {
  local name=$1 exe=$bin/fuzz_$1
  local work=$out/work/$name art=$out/artifacts/$name log=$out/logs/$name.log
  mkdir -p "$work" "$art" "$(dirname "$log")"
  local corpus=()
  [ -d fuzz/corpus/$name ] && corpus+=(fuzz/corpus/$name)
  local opts=(-timeout=10 -rss_limit_mb=2560 -artifact_prefix="$art/" -print_final_stats=1)
  {
    echo "== fuzz $name: corpus"
    if [ ${#corpus[@]} -gt 0 ]; then "$exe" "${opts[@]}" -runs=0 "${corpus[@]}"; fi &&
    echo "== fuzz $name: ${seconds}s" &&
    "$exe" "${opts[@]}" -max_total_time="$seconds" "$work" "${corpus[@]}"
  } >"$log" 2>&1
}

names=()
for src in fuzz/fuzz_*.cpp; do
  name=${src#fuzz/fuzz_}
  names+=("${name%.cpp}")
done

status=0
running=()
# Waits for the oldest running target and reports it.
finish() {
  local entry=${running[0]}
  running=("${running[@]:1}")
  local name=${entry#*:}
  if wait "${entry%%:*}"; then
    echo "fuzz $name: ok"
  else
    echo "fuzz $name: FAILED (log: $out/logs/$name.log)"
    tail -40 "$out/logs/$name.log"
    status=1
  fi
}
for name in "${names[@]}"; do
  run_target "$name" &
  running+=("$!:$name")
  [ ${#running[@]} -lt "$workers" ] || finish
done
while [ ${#running[@]} -gt 0 ]; do finish; done
exit $status
