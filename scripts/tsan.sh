#!/usr/bin/env bash
# Builds the ThreadSanitizer preset and runs the tests whose code runs on several threads: the UI
# queue and the OTA launch (app_shell_test), the watchdog guard and its race (ota_guard_test,
# faults_*), the notification inbox and the BLE tests (ble_*), delegates, asynchronous operations
# and the simulated runtime (winrt_test), watcher waits and the pairing watchers (watcher_stop_test,
# pairing_*), the simulated module (sim_*). TAVO_TSAN_LABELS replaces the selection (a ctest -L
# regular expression over the test executables' names).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
labels=${TAVO_TSAN_LABELS:-'^(app_shell_test|ble_.*|faults_.*|ota_guard_test|pairing_.*|sim_.*|watcher_stop_test|winrt_test)$'}

echo "== threaded tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --preset tsan -j "$jobs" -L "$labels" --no-tests=error
