#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the format .clang-format states (Debian's
# clang-format 14), naming the first places; `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "check-format: clang-format is not installed (scripts/deps.sh installs it)"; exit 1; }
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
                                  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if ! out=$("$format" --dry-run --Werror "${files[@]}" 2>&1); then
  echo "$out" | grep -E '^[^ ].*: (error|warning):' | head -20
  echo "check-format: $(echo "$out" | grep -cE ': (error|warning):') places differ from .clang-format"
  exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format states"
