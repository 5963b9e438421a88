#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, ASan + UBSan) and gives each a short bounded
# run: first every seed of fuzz/corpus/<target> once (the regression inputs), then
# TAVO_FUZZ_SECONDS (default 5) of fuzzing from them. New inputs go to build/fuzz/corpus, never
# into the repository; a crash leaves its input as build/fuzz/crash-<target>-* and fails the run.
# The targets run side by side, one a core (TAVO_FUZZ_JOBS, default the number of cores): each
# still has a core to itself for its seconds.
#   bash scripts/fuzz.sh [build|run]    only the build, or only the runs of a tree built before
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
parallel=${TAVO_FUZZ_JOBS:-$(nproc)}
seconds=${TAVO_FUZZ_SECONDS:-5}
step=${1:-all}

if [ "$step" != run ]; then
  echo "== fuzz targets: the build"
  cmake --preset fuzz >/dev/null
  # All of it: besides the fuzz targets, the only build of the other libraries, the command-line
  # tool and the benchmark by clang (its warnings are not g++'s).
  cmake --build --preset fuzz -j "$jobs"
fi
[ "$step" = build ] && exit 0
echo "== fuzz targets (libFuzzer, ${seconds}s each, ${parallel} at a time)"

symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${symbolizer:+:external_symbolizer_path=$symbolizer}"

# fuzz_one NAME: the seeds once, then the seconds of fuzzing; its table row (or its failure) in
# build/fuzz/NAME.result.
fuzz_one() {
  local name=$1 exe=build/fuzz/fuzz/fuzz_$1
  local seeds=fuzz/corpus/$name work=build/fuzz/corpus/$name log=build/fuzz/$name.log
  mkdir -p "$work" "$seeds"
  local common=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="build/fuzz/crash-$name-")
  if ! "$exe" "${common[@]}" -runs=0 "$seeds" >"$log" 2>&1 ||
     ! "$exe" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work" "$seeds" >>"$log" 2>&1; then
    { echo "FAIL $name (see $log)"
      grep -E 'property failed|ERROR:|runtime error|SUMMARY' "$log" | head -5 || true
    } >"build/fuzz/$name.result"
    return 1
  fi
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  printf '%-10s %10s %10s\n' "$name" "${runs:-?}" "${rate:-?}" >"build/fuzz/$name.result"
}

names=()
for exe in build/fuzz/fuzz/fuzz_*; do names+=("${exe##*/fuzz_}"); done
failed=0
running=0
for name in "${names[@]}"; do
  rm -f "build/fuzz/$name.result"
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

printf '%-10s %10s %10s\n' target runs exec/s
for name in "${names[@]}"; do
  cat "build/fuzz/$name.result" 2>/dev/null || { echo "FAIL $name (no result)"; failed=1; }
done
exit "$failed"
