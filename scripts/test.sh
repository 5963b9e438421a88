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
# Each part says when it starts, in seconds since this script began: where a slow machine spends
# its time shows in the log.
part() { echo "== $1 (at ${SECONDS} s)"; }
at() { echo "-- at ${SECONDS} s"; }

part "native preset"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

part "native tests (ASan + UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# Threaded tests under ThreadSanitizer, and a short bounded run of every fuzz target.
at
bash scripts/tsan.sh
at
bash scripts/fuzz.sh

part "Windows build and tests under Wine"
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

part "the main job, the benchmark's build, the README's window commands"
DISPLAY= bash scripts/main-job.sh >build/main-job.log 2>&1 || { tail -30 build/main-job.log; exit 1; }
tail -3 build/main-job.log
bash scripts/bench.sh --build-only
bash scripts/readme-check.sh
part "the release: build, sign, pack, check (scripts/release-check.sh)"; bash scripts/release-check.sh
echo "== done in ${SECONDS} s"
