#!/usr/bin/env bash
# CI as the smallest machine that runs it: a fresh clone of the committed tree, in a long path,
# pinned to two cores. Prints the time it took; the exit status is CI's.
#   bash scripts/ci-2cores.sh [RUNS]     RUNS times in a row (default 1), each from a fresh clone
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1}
cores=${TAVO_CI_CORES:-0,1}
status=0
for n in $(seq 1 "$runs"); do
  work=$(mktemp -d "${TMPDIR:-/tmp}/tavo-ci-2cores.XXXXXX")
  dir="$work/service-bench/firmware-tools/sornval-tavo-ota-upgrade"
  mkdir -p "$(dirname "$dir")"
  git clone -q "$repo" "$dir"
  log="$work/ci.log"
  start=$(date +%s)
  if (cd "$dir" && CI=true taskset -c "$cores" bash .ci/run) >"$log" 2>&1; then result=passed; else result=FAILED; status=1; fi
  took=$(( $(date +%s) - start ))
  echo "run $n: $result in ${took} s on cores $cores ($(git -C "$dir" rev-parse --short HEAD)); log: $log"
  [ "$result" = passed ] && rm -rf "$dir"
done
exit "$status"
