#!/usr/bin/env bash
# status.sh EXPECTED PROGRAM [ARGS...]: runs the program under Wine and checks its exit status.
set -u
source "$(dirname "$0")/../../scripts/wine-env.sh"
want=$1
shift
timeout 20 "$WINE" "$@" </dev/null
got=$?
if [ "$got" != "$want" ]; then
  echo "exit status $got, want $want: $*"
  exit 1
fi
echo "exit status $got: $*"
