#!/usr/bin/env bash
# The long fuzzing runs recorded in docs/reliability.md: every target for at
# least RUNS executions in all (default 10,000,000), split over parallel jobs,
# from the seed corpus, with ASan and UBSan (the build/asan tree of
# scripts/build-extra.sh). Findings go to WORK/<target>-crash-*; each job's
# log to WORK/<target>/fuzz-N.log. At the end one line per target gives the
# executions, the coverage and the findings.
#
#   fuzz/long_run.sh [WORK] [RUNS] [TARGET:JOBS ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build/asan/fuzz-long}"
runs="${2:-10000000}"
shift 2 || shift $#
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(skype_lines:6 copydata:1 logo:1 icon:1 keytable:1 ini:2 hotkey:1 netstring:1 baresip_events:1
           bridge_lines:1)
  [ -x "$root/build/asan/fuzz/fuzz_ep1return" ] && targets+=(ep1return:2)
fi
mkdir -p "$work"

for item in "${targets[@]}"; do
  t="${item%%:*}" jobs="${item##*:}"
  mkdir -p "$work/$t/corpus"
  (
    cd "$work/$t"
    per=$(( (runs + jobs - 1) / jobs ))
    "$root/build/asan/fuzz/fuzz_$t" -runs="$per" -jobs="$jobs" -workers="$jobs" -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$work/$t-" corpus "$root/fuzz/corpus/$t" >/dev/null 2>&1 || true
  ) &
done
wait

for item in "${targets[@]}"; do
  t="${item%%:*}"
  execs=$(cat "$work/$t"/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units/ {s += $2} END {print s + 0}')
  cov=$(cat "$work/$t"/fuzz-*.log 2>/dev/null | grep -oE 'cov: [0-9]+' | awk '{if ($2 > m) m = $2} END {print m + 0}')
  found=$(find "$work" -maxdepth 1 -name "$t-*" | wc -l)
  echo "$t executions=$execs cov=$cov findings=$found"
done
