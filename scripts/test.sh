#!/usr/bin/env bash
# Runs every test: the native preset as a developer builds it, native under AddressSanitizer +
# UndefinedBehaviorSanitizer, the threaded ones under ThreadSanitizer, short libFuzzer runs of
# every outside input, the same unit tests and the programs as Windows executables under Wine
# (with a virtual display for the tests that open windows), the main job, the benchmark's build,
# and the README's window commands.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

echo "== native preset"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

echo "== native tests (ASan + UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Threaded tests under ThreadSanitizer, and a short bounded run of every fuzz target.
bash scripts/tsan.sh
bash scripts/fuzz.sh

echo "== Windows build and tests under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
(
  export TAVO_BUILD="$PWD/build/windows"
  source scripts/wine-env.sh
  wine_up
  trap wine_down EXIT
  if [ -n "${DISPLAY:-}" ]; then
    ctest --preset windows -j 4
  else
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset windows -j 4
  fi
)

echo "== the main job, the benchmark's build, the README's window commands"
DISPLAY= bash scripts/main-job.sh >build/main-job.log 2>&1 || { tail -30 build/main-job.log; exit 1; }
tail -3 build/main-job.log
bash scripts/bench.sh --build-only
bash scripts/readme-check.sh
