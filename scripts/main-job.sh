#!/usr/bin/env bash
# The main job: a full firmware update against the simulated scanner, from a fresh machine.
# Builds the command-line tool, makes a sample BIN and updates the simulated module with it.
# Where a display is available and the training program has been built, it also starts the
# Windows program in training mode under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target tavo-ota
tool=build/native/tools/tavo-ota
sample=build/native/sample.bin
"$tool" make-sample "$sample" 200000 --force
"$tool" checksum "$sample"
"$tool" update "$sample" --yes "$@"

if [ -n "${DISPLAY:-}" ] && [ -f scripts/training.sh ]; then
  bash scripts/training.sh
fi
