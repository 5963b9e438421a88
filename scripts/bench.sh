#!/usr/bin/env bash
# Builds a Release native build (build/bench) and prints the benchmark table: every figure beside
# its goal, against a baseline measured in the same run. Figures never fail the script; it fails
# only when the build does. Arguments go to tavo-bench (--quick leaves out the 64 MiB update);
# --build-only builds and stops (CI).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
build=build/bench

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target tavo-bench tavo-ota
if [ ! -x "$build/bench/tavo-bench" ]; then
  echo "bench.sh: bench/ is not part of this build (the top-level CMakeLists.txt does not add it)" >&2
  exit 1
fi
[ "${1:-}" = --build-only ] && exit 0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/bench/tavo-bench" --tool "$PWD/$build/tools/tavo-ota" --dir "$scratch" "$@"
