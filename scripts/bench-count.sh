#!/usr/bin/env bash
# Counts, under callgrind, the instructions (and with CACHE=1 the simulated first- and
# second-level cache misses: 32 KB and 512 KB, 8-way) spent inside one function of a
# benchmark, per call of that function. Counts do not move with the machine's load, so they
# show what a change does where timings on a shared machine cannot.
#   scripts/bench-count.sh BIN FILTER PATTERN [PER_CALL]
# BIN is a benchmark binary, FILTER picks its benchmark, PATTERN is the callgrind name pattern
# of the function to count inside (e.g. '*Replay*BM_MemAlloc*'); PER_CALL divides each call's
# counts further (the alloc and free pairs one replay makes, say). MIN_TIME sets the benchmark's
# minimum time (default 0.3 s: several calls even under callgrind).
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,11p' "$0"; exit 2; }
bin=$1 filter=$2 pattern=$3 per=${4:-1}
out=$(mktemp /tmp/bench-count.XXXXXX)
trap 'rm -f "$out"' EXIT
cache=(--cache-sim=no)
[ "${CACHE:-0}" = 1 ] && cache=(--cache-sim=yes --D1=32768,8,64 --LL=524288,8,64)
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$pattern" \
    --compress-strings=no --compress-pos=no "${cache[@]}" \
    "$bin" --benchmark_filter="$filter" --benchmark_repetitions=1 \
    --benchmark_min_time="${MIN_TIME:-0.3}" >/dev/null 2>&1
python3 - "$out" "$pattern" "$per" <<'PY'
import fnmatch, sys
lines = open(sys.argv[1]).read().split('\n')
pattern, per = sys.argv[2], float(sys.argv[3])
events = next(l for l in lines if l.startswith('events:')).split()[1:]
totals = [int(x) for x in next(l for l in lines if l.startswith(('summary:', 'totals:'))).split()[1:]]
calls = 0
for i, l in enumerate(lines):
    if l.startswith('cfn=') and fnmatch.fnmatch(l[4:], pattern):
        for nxt in lines[i + 1:i + 3]:
            if nxt.startswith('calls='):
                calls += int(nxt.split('=')[1].split()[0])
                break
if not calls:
    sys.exit('no call of the pattern was counted')
print(f'{calls} calls')
for e, t in zip(events, totals):
    print(f'{e:6s} {t / calls / per:14.1f} a call' + (f' / {per:g}' if per != 1 else ''))
PY
