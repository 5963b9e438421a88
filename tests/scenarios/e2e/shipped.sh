#!/usr/bin/env bash
# shipped.sh PROGRAM SAMPLE_BIN PEEK WORLD_DLL CFGMGR32_DLL: the program that ships, driven
# through real input as an operator drives it (roads.sh), with the simulated world behind Windows'
# own activation: the world's components (tests/win/components) in a test prefix of their own,
# every Windows Runtime class activated by combase from tavo_world.dll, the Configuration Manager
# answered by the stand-in cfgmgr32.dll. The program runs as operators run it, a copy in a
# Downloads folder, and the copy must be the release build byte for byte. After every road the
# components' report must show the classes activated through combase, the Configuration Manager
# called by the program, and nothing left behind.
#
# Screenshots of every step in $TAVO_BUILD/e2e/shipped/<road>/, with the saved log, the program's
# output and the components' report (world.txt). The program's own clock is real, so the world
# runs in real time too (TAVO_E2E_WORLD_SPEED changes it); TAVO_E2E_ROADS the roads run,
# TAVO_E2E_TRACE=1 traces the steps.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/roads.sh"
source "$here/../../win/components/prefix.sh"
need_display
program=$1
sample=$2
peek_exe=$3
world_dll=$4
cfgmgr_dll=$5
[ -f "$sample" ] || { echo "no sample BIN $sample"; exit 1; }
world_speed=${TAVO_E2E_WORLD_SPEED:-1}
front=shipped

own_prefix wineprefix-e2e
# The prefix is this test's own: Wine's theme stays off in it, so that the colours are Windows' own.
wine_theme off
downloads="$WINEPREFIX/drive_c/users/Public/Downloads"
mkdir -p "$downloads"
cp "$program" "$downloads/SORNVAL_OTA.exe"
started="$downloads/SORNVAL_OTA.exe"

start_road() {
  # What runs is what ships.
  cmp "$started" "$program" || die "$started is not the release build $program"
  bash "$here/../../win/components/setup.sh" "$world_dll" "$cfgmgr_dll" "$1" --speed="$world_speed" \
    --report="$shots/world.txt" || die "the components' setup failed"
  WINEDLLOVERRIDES="$WINEDLLOVERRIDES;cfgmgr32=n,b" start_main "$started"
}

# The components' report, written as the program's process ends.
end_road() {
  local report="$shots/world.txt" cls
  for _ in $(seq 1 50); do [ -s "$report" ] && break; sleep 0.1; done
  [ -s "$report" ] || die "the components wrote no report"
  if grep -v -E '^(activated|called) ' "$report"; then die "the components' report names the above (see $report)"; fi
  if grep '^activated' "$report" | grep -v ' by combase.dll'; then die "a class activated other than through combase"; fi
  # The listings' classes; the search's and the link's on the roads that connect.
  local classes="Windows.Devices.Enumeration.DeviceInformation Windows.Devices.Bluetooth.BluetoothDevice
    Windows.Devices.Bluetooth.BluetoothLEDevice"
  [ "$road" = unpair-fails ] || classes="$classes Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher
    Windows.Devices.Bluetooth.GenericAttributeProfile.GattSession Windows.Storage.Streams.Buffer"
  for cls in $classes; do
    grep -q -E "^activated [0-9]+ $cls by combase.dll" "$report" || die "$cls was not activated (see $report)"
  done
  grep -q -E '^called [0-9]+ CM_Get_Device_ID_List_SizeW by SORNVAL_OTA.exe$' "$report" ||
    die "the program did not reach the Configuration Manager through the stand-in (see $report)"
  log "components: $(grep -c '' "$report") report lines, nothing left behind"
}

# shellcheck disable=SC2086
run_roads ${TAVO_E2E_ROADS:-update stall hang unpair-fails}
