#!/usr/bin/env bash
# Runs every test: the native preset as a developer builds it, native under AddressSanitizer +
# UndefinedBehaviorSanitizer, the threaded ones under ThreadSanitizer, short libFuzzer runs of
# every outside input, the same unit tests and the programs as Windows executables under Wine
# (with a virtual display for the tests that open windows), the station's picture in headless
# Chromium, the main job (the benchmark's program compiles in the native preset; bench.sh builds
# its Release tree when it runs), the README's window commands and the release (built, signed, packed and checked).
#
# The order is laid out for two cores. The Windows tests under Wine spend most of their time
# waiting on the programs' own real timers (the listings' watch windows, the watchdog, the
# notification time-outs), so they start in the background as soon as the Windows build is done,
# and the native trees compile meanwhile at idle priority (SCHED_IDLE): the compilers get only the
# processor time that the Wine tests leave, and the Wine tests' timing is theirs as it was. The main
# job, the README's window commands and the release's check share Wine prefixes with those tests,
# so they follow them, again beside the compilers. The runs that want whole cores come last, with nothing beside them:
# the native tests, the sanitizers' and fuzzing, whose targets each fuzz for a fixed time.
# BlueZ's guest (tavo-ota --bluez against a real Linux Bluetooth stack in QEMU) needs the native
# build's programs: it starts in the background once they are built, beside the Wine tests, and
# its road for the release's .deb follows the release's check.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)
# Each part says when it starts, in seconds since this script began: where a slow machine spends
# its time shows in the log.
part() { echo "== $1 (at ${SECONDS} s)"; }
mkdir -p build

# "${idle[@]}" COMMAND...: COMMAND with the processor time that nothing else wants (nice 19 where
# the idle policy is refused).
if chrt --idle 0 true 2>/dev/null; then idle=(chrt --idle 0); else idle=(nice -n 19); fi

# Background jobs: each in a process group of its own (ended with this script if it fails first),
# its output in build/NAME.log, shown in this log when it is collected.
declare -A bg_pid=()
bg() {  # bg NAME COMMAND...
  local name=$1
  shift
  setsid "$@" >"build/$name.log" 2>&1 </dev/null &
  bg_pid[$name]=$!
  echo "-- $name: started in the background (at ${SECONDS} s)"
}
bg_running() { [ -n "${bg_pid[$1]:-}" ] && kill -0 "${bg_pid[$1]}" 2>/dev/null; }
collect() {  # collect NAME: waits for the job, shows its log, fails as it failed
  local status=0
  wait "${bg_pid[$1]}" || status=$?
  unset "bg_pid[$1]"
  part "$1, from its log (status $status)"
  cat "build/$1.log"
  return "$status"
}
end_jobs() {
  local pid
  for pid in "${bg_pid[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap end_jobs EXIT

# Once the Windows tests are over (checked between the builds, so that no core waits for them):
# their log, then the main job, the README's window commands and the release in their place.
readme=waiting
after_wine() {  # after_wine [--wait]
  [ "$readme" = waiting ] || return 0
  if [ "${1:-}" != --wait ] && bg_running windows-tests; then return 0; fi
  collect windows-tests
  # Each step's failure is the job's (set -e), not only the last one's.
  bg readme bash -c 'set -e
    DISPLAY= bash scripts/main-job.sh >build/main-job.log 2>&1 ||
    { tail -30 build/main-job.log; exit 1; }
    tail -3 build/main-job.log
    bash scripts/readme-check.sh
    bash scripts/release-check.sh
    TAVO_GUEST_LOG=build/guest/deb.log bash scripts/bluez-guest.sh deb'
  readme=started
}

# The format check belongs in .ci/run, before this script: it takes seconds and fails fast.

part "Windows build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
bg windows-tests bash scripts/windows-tests.sh

part "native preset: the build (its tests run at the end)"
cmake --preset native >/dev/null
"${idle[@]}" cmake --build --preset native -j "$jobs"
# The station's picture drawn by headless Chromium (label browser): a browser's start and drawing,
# seconds of processor time, beside the Wine tests and as idle as the compilers.
bg browser "${idle[@]}" ctest --preset native -L browser
bg bluez-guest bash scripts/bluez-guest.sh
after_wine

part "native tests (ASan + UBSan): the build"
cmake --preset asan >/dev/null
"${idle[@]}" cmake --build --preset asan -j "$jobs"
after_wine

part "ThreadSanitizer: the build"
"${idle[@]}" bash scripts/tsan.sh build
after_wine

part "fuzz targets: the build"
"${idle[@]}" bash scripts/fuzz.sh build
after_wine

after_wine --wait
collect readme

collect browser
collect bluez-guest

part "native preset: the tests"
ctest --preset native -j "$jobs" -LE browser

part "native tests (ASan + UBSan)"
ctest --preset asan -j "$jobs" -LE browser

part "threaded tests under ThreadSanitizer"
bash scripts/tsan.sh test

part "fuzz targets"
bash scripts/fuzz.sh run
echo "== done in ${SECONDS} s"
