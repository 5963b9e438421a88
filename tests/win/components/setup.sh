#!/usr/bin/env bash
# setup.sh WORLD_DLL CFGMGR32_DLL [SCENARIO] [--speed=N] [--report=FILE] [--scanners=N]
#
# Installs the simulated world as Windows components into a test prefix of this project, for the
# end-to-end roads of the program that ships: tavo_world.dll and the stand-in cfgmgr32.dll into
# the prefix's System32 (never beside the program), the world's runtime classes registered for
# activation from tavo_world.dll (its DllRegisterServer, through regsvr32), and the world chosen
# in tavo_world.ini beside it: SCENARIO ("default", or faults of the catalogue: a,b), the speed
# (simulated seconds per real second; default 1, the program's own clock being real) and where
# the components report, when the program ends, what it activated and what it left behind, and
# how many scanners are nearby (default 1).
#
# Run it again to choose another world. The stand-in cfgmgr32.dll is taken only by a process
# started with WINEDLLOVERRIDES naming cfgmgr32=n,b; every other process of the prefix keeps
# Wine's own.
#
# Refuses any prefix but a test prefix of the build: WINEPREFIX set, an existing prefix
# ($WINEPREFIX/system.reg), inside TAVO_BUILD, and not the prefix that the other Windows tests
# share (they expect the Bluetooth classes to be missing).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
given_prefix=${WINEPREFIX:-}
source "$here/../../../scripts/wine-env.sh"  # Wine's programs and environment; the prefix is the caller's
export WINEPREFIX=$given_prefix

refuse() {
  echo "setup.sh: $*" >&2
  exit 2
}

[ $# -ge 2 ] || refuse "usage: setup.sh WORLD_DLL CFGMGR32_DLL [SCENARIO] [--speed=N] [--report=FILE] [--scanners=N]"
world_dll=$1
cfgmgr_dll=$2
shift 2
scenario=default
speed=1
report=
scanners=1
for a in "$@"; do
  case "$a" in
    --speed=*) speed=${a#--speed=} ;;
    --report=*) report=${a#--report=} ;;
    --scanners=*) scanners=${a#--scanners=} ;;
    -*) refuse "unknown option $a" ;;
    *) scenario=$a ;;
  esac
done
[ -f "$world_dll" ] && [ -f "$cfgmgr_dll" ] || refuse "no such DLL: $world_dll or $cfgmgr_dll"

[ -n "${WINEPREFIX:-}" ] || refuse "WINEPREFIX is not set: the components go into a test prefix only"
[ -n "${TAVO_BUILD:-}" ] || refuse "TAVO_BUILD is not set"
prefix=$(realpath -m "$WINEPREFIX")
build=$(realpath -m "$TAVO_BUILD")
case "$prefix/" in
  "$build"/*) ;;
  *) refuse "$WINEPREFIX is not inside the build folder $TAVO_BUILD" ;;
esac
[ "$prefix" != "$build/wineprefix" ] ||
  refuse "$WINEPREFIX is the prefix the other Windows tests share; use a prefix of its own"
[ -f "$prefix/system.reg" ] || refuse "$WINEPREFIX is not a Wine prefix (no system.reg)"

system32="$prefix/drive_c/windows/system32"
[ -d "$system32" ] || refuse "no System32 in $WINEPREFIX"
install -m 644 "$world_dll" "$system32/tavo_world.dll"
install -m 644 "$cfgmgr_dll" "$system32/cfgmgr32.dll"

winpath() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }
{
  echo "# Written by tests/win/components/setup.sh"
  echo "scenario=$scenario"
  echo "speed=$speed"
  echo "scanners=$scanners"
  [ -z "$report" ] || echo "report=$(winpath "$report")"
} >"$system32/tavo_world.ini"

# The DLL registers the classes its world has, and refuses a tavo_world.ini it cannot run.
if ! out=$("$WINE" regsvr32 /s 'C:\windows\system32\tavo_world.dll' 2>&1); then
  refuse "regsvr32 tavo_world.dll failed: $(grep tavo_world <<<"$out" | tr -d '\r')"
fi
