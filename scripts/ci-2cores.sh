#!/usr/bin/env bash
# CI as the smallest machine that runs it: a fresh clone of the committed tree, in a long path,
# pinned to two cores. Prints the time it took; the exit status is CI's.
#   bash scripts/ci-2cores.sh [RUNS]     RUNS times in a row (default 1), each from a fresh clone
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1}
cores=${TAVO_CI_CORES:-0,1}
status=0
# busy: the jiffies the pinned cores spent busy and in all, from /proc/stat ("busy total"): how
# much of the two cores the run used shows beside its time.
busy() {
  local list
  list=$(echo "$cores" | tr ',' '\n' | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++) printf "cpu%d ", c }')
  awk -v want=" $list" '$1 ~ /^cpu[0-9]+$/ && index(want, " " $1 " ") {
      for (i = 2; i <= NF; i++) t += $i; b += $2 + $3 + $4 + $7 + $8 }
    END { print b, t }' /proc/stat
}
for n in $(seq 1 "$runs"); do
  work=$(mktemp -d "${TMPDIR:-/tmp}/tavo-ci-2cores.XXXXXX")
  dir="$work/service-bench/firmware-tools/sornval-tavo-ota-upgrade"
  mkdir -p "$(dirname "$dir")"
  git clone -q "$repo" "$dir"
  log="$work/ci.log"
  start=$(date +%s)
  read -r b0 t0 < <(busy)
  if (cd "$dir" && CI=true taskset -c "$cores" bash .ci/run) >"$log" 2>&1; then result=passed; else result=FAILED; status=1; fi
  took=$(( $(date +%s) - start ))
  read -r b1 t1 < <(busy)
  echo "run $n: $result in ${took} s on cores $cores, busy $(( 100 * (b1 - b0) / (t1 - t0 > 0 ? t1 - t0 : 1) )) %" \
    "($(git -C "$dir" rev-parse --short HEAD)); log: $log"
  [ "$result" = passed ] && rm -rf "$dir"
done
exit "$status"
