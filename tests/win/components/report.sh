#!/usr/bin/env bash
# report.sh PROBE WORLD_DLL CFGMGR32_DLL: the components in a test prefix of their own, reached
# through combase's activation and the stand-in cfgmgr32 by a program that leaves behind what it
# is told to; the report must name exactly that. Also: the setup refuses every prefix but a test
# prefix of the build, and only a process started with the cfgmgr32 override takes the stand-in.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/prefix.sh"
probe=$1
world_dll=$2
cfgmgr_dll=$3
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# refused WHY ENV...: the setup refuses, saying why, before it touches anything.
refused() {
  local why=$1 out
  shift
  if out=$(env "$@" TAVO_BUILD="$TAVO_BUILD" bash "$here/setup.sh" "$world_dll" "$cfgmgr_dll" 2>&1); then
    fail "setup ran with $*"
  elif [[ "$out" != *"$why"* ]]; then
    fail "setup with $* refused, but not because it $why: $out"
  else
    echo "refused: $out"
  fi
}
refused "is not set" -u WINEPREFIX
refused "is not inside the build folder" WINEPREFIX=/tmp
refused "the other Windows tests share" WINEPREFIX="$TAVO_BUILD/wineprefix"
refused "is not a Wine prefix" WINEPREFIX="$TAVO_BUILD/no-such-prefix"

own_prefix wineprefix-world
report="$TAVO_BUILD/world-report/report.txt"
mkdir -p "$(dirname "$report")"
# A world the components cannot run fails the setup, saying why.
if out=$(bash "$here/setup.sh" "$world_dll" "$cfgmgr_dll" stall,no-such-fault 2>&1); then
  fail "setup took an unknown scenario"
elif [[ "$out" != *"unknown scenario: no-such-fault"* ]]; then
  fail "setup refused an unknown scenario without naming it: $out"
fi
bash "$here/setup.sh" "$world_dll" "$cfgmgr_dll" default --report="$report" || { echo "FAIL: setup"; exit 1; }

# run_probe [ARGS...]: the probe with the stand-in taken; its report in got.
run_probe() {
  rm -f "$report"
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;cfgmgr32=n,b" timeout 30 "$WINE" "$probe" "$@" </dev/null ||
    fail "probe $* ended with status $?"
  got=$(tr -d '\r' <"$report" 2>/dev/null) || fail "probe $*: no report"
}

calls="activated 1 Windows.Devices.Enumeration.DeviceInformation by combase.dll
called 1 CM_Get_Device_ID_List_SizeW by $(basename "$probe")"
# ARGS|what the report says after the calls
cases=(
  "|"
  "object|leaked 1 object: Windows.Devices.Enumeration.DeviceInformation"
  "string|leaked 1 HSTRING: \"Windows.Devices.Enumeration.DeviceInform\""
  "block|leaked 1 CoTaskMem block: 24 bytes from the program"
  "iids|leaked 1 CoTaskMem block: 32 bytes from the components"
  "object string block iids|leaked 1 object: Windows.Devices.Enumeration.DeviceInformation
leaked 1 HSTRING: \"Windows.Devices.Enumeration.DeviceInform\"
leaked 2 CoTaskMem blocks: 32 bytes from the components, 24 bytes from the program"
)
for c in "${cases[@]}"; do
  args=${c%%|*}
  want=$calls${c#*|}
  [ -z "${c#*|}" ] || want="$calls
${c#*|}"
  # shellcheck disable=SC2086
  run_probe $args
  [ "$got" = "$want" ] && echo "ok [$args]" || fail "[$args] report:
$got
want:
$want"
done

# The probe sits beside the build's own tavo_world.dll and cfgmgr32.dll: neither may be taken.
[ ! -e "$(dirname "$world_dll")/tavo_world_report.txt" ] || fail "a tavo_world.dll beside the program was loaded"

# Without the override the process keeps Wine's cfgmgr32: the world sees no call of it.
rm -f "$report"
timeout 30 "$WINE" "$probe" </dev/null || fail "probe without the override ended with status $?"
got=$(tr -d '\r' <"$report" 2>/dev/null)
[ "$got" = "activated 1 Windows.Devices.Enumeration.DeviceInformation by combase.dll" ] ||
  fail "without the override the report says:
$got"

[ "$status" -eq 0 ] && echo "the report names what was left behind"
exit $status
