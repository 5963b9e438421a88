#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz: clang, ASan + UBSan) and gives each a short bounded
# run: first every seed of fuzz/corpus/<target> once (the regression inputs), then
# TAVO_FUZZ_SECONDS (default 5) of fuzzing from them. New inputs go to build/fuzz/corpus, never
# into the repository; a crash leaves its input as build/fuzz/crash-<target>-* and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
seconds=${TAVO_FUZZ_SECONDS:-5}

echo "== fuzz targets (libFuzzer, ${seconds}s each)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1${symbolizer:+:external_symbolizer_path=$symbolizer}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${symbolizer:+:external_symbolizer_path=$symbolizer}"

failed=0
printf '%-10s %10s %10s\n' target runs exec/s
for exe in build/fuzz/fuzz/fuzz_*; do
  name=${exe##*/fuzz_}
  seeds=fuzz/corpus/$name
  work=build/fuzz/corpus/$name
  log=build/fuzz/$name.log
  mkdir -p "$work" "$seeds"
  common=(-max_len=4096 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="build/fuzz/crash-$name-")
  if ! "$exe" "${common[@]}" -runs=0 "$seeds" >"$log" 2>&1 ||
     ! "$exe" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 "$work" "$seeds" >>"$log" 2>&1; then
    echo "FAIL $name (see $log)"
    grep -E 'property failed|ERROR:|runtime error|SUMMARY' "$log" | head -5 || true
    failed=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  printf '%-10s %10s %10s\n' "$name" "${runs:-?}" "${rate:-?}"
done
exit "$failed"
