#!/usr/bin/env bash
# tavo-ota --bluez against a real Linux Bluetooth stack: a QEMU guest with Debian's kernel (its
# Bluetooth and vhci modules), bluetoothd, D-Bus and btvirt's emulated LE controllers on one
# emulated air, where tavo-bluez-module serves the project's simulated module as a GATT
# peripheral. The guest runs the roads of tests/bluez/roads.sh and powers off; this script reads
# PASS/FAIL from its serial log.
#
#   bash scripts/bluez-guest.sh [--build-only] [ROAD...]   roads: scan update station resume silent deb
#
# The guest is built from Debian's registry (mmdebstrap: bluez, bluez-test-tools, dbus, the
# runtime libraries) with the host's Debian kernel package (linux-image-amd64, scripts/deps.sh),
# and kept in build/guest until its recipe changes. The programs come from a native build
# (TAVO_BUILD, default build/native: tavo-ota and tests/bluez/tavo-bluez-module), stripped;
# the road `deb` installs TAVO_DEB (default: dist/tavo-ota_*_amd64.deb). The guest runs on two
# virtual processors under QEMU's software emulation, or KVM where /dev/kvm belongs to a kernel
# that has Intel VT or AMD-V (a guest of a stock kernel hangs on other kinds, such as PVM); every
# guest stops within TAVO_GUEST_TIMEOUT seconds (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
build_only=no
[ "${1:-}" = --build-only ] && { build_only=yes; shift; }
roads="$*"
guest=${TAVO_GUEST:-$root_dir/build/guest}
native=${TAVO_BUILD:-$root_dir/build/native}
say() { echo "bluez-guest: $*"; }
mkdir -p "$guest"

# The kernel: Debian's, as the host has it installed.
kv=$(dpkg-query -W -f='${Depends}' linux-image-amd64 2>/dev/null | sed -n 's/^linux-image-\([^ ,]*\).*/\1/p')
[ -n "$kv" ] && [ -r "/boot/vmlinuz-$kv" ] && [ -d "/lib/modules/$kv" ] ||
  { say "no Debian kernel package on the host (bash scripts/deps.sh installs linux-image-amd64)"; exit 2; }

# The root: rebuilt when its recipe (the packages, the kernel, the steps' version below) changes.
packages=bluez,bluez-test-tools,dbus,busybox-static,kmod,libsdbus-c++1
recipe=$(echo "root 1 $packages $kv" | sha256sum | cut -c1-16)
image=$guest/root-$recipe.cpio
# One build at a time (CI's two guests share the folder).
exec 9>"$guest/.lock"
flock 9
if [ ! -s "$image" ]; then
  t0=$SECONDS
  rm -rf "$guest/root" "$guest"/root-*.cpio
  mode=root
  [ "$(id -u)" = 0 ] || mode=unshare
  mmdebstrap --quiet --variant=essential --mode=$mode --include=$packages bookworm "$guest/root" >"$guest/mmdebstrap.log" 2>&1 ||
    { cat "$guest/mmdebstrap.log"; exit 1; }
  # Only the modules the stack needs (Bluetooth, vhci and what they load), then their index.
  m=$guest/root/lib/modules/$kv
  mkdir -p "$m/kernel/net" "$m/kernel/drivers"
  cp -a "/lib/modules/$kv/kernel/crypto" "/lib/modules/$kv/kernel/lib" "$m/kernel/"
  cp -a "/lib/modules/$kv/kernel/net/bluetooth" "/lib/modules/$kv/kernel/net/rfkill" "$m/kernel/net/"
  cp -a "/lib/modules/$kv/kernel/drivers/bluetooth" "$m/kernel/drivers/"
  cp "/lib/modules/$kv"/modules.{builtin,builtin.modinfo,order} "$m/"
  depmod -b "$guest/root" "$kv"
  # Uncompressed: under software emulation a compressed initramfs costs seconds to unpack.
  (cd "$guest/root" && find . \( -path ./usr/share/doc -o -path ./usr/share/locale -o -path ./usr/share/man \
    -o -path ./usr/share/info -o -path ./usr/lib/x86_64-linux-gnu/perl -o -path ./usr/share/perl \
    -o -path ./var/cache/apt -o -path ./var/lib/apt/lists -o -path ./usr/lib/x86_64-linux-gnu/gconv \) -prune -o -print |
    cpio -o -H newc --quiet) >"$image.part"
  mv "$image.part" "$image"
  rm -rf "$guest/root"
  say "guest root built in $((SECONDS - t0)) s ($(du -m "$image" | cut -f1) MB)"
fi
flock -u 9
[ $build_only = yes ] && exit 0

# The overlay: init, roads, the programs (stripped), the package when its road runs.
for p in tools/tavo-ota tests/bluez/tavo-bluez-module; do
  [ -x "$native/$p" ] || { say "no $native/$p: build the native preset first"; exit 2; }
done
work=$(mktemp -d "$guest/run.XXXXXX")
trap 'rm -rf "$work"' EXIT
ov=$work/ov
mkdir -p "$ov/tavo/bin"
cp tests/bluez/init "$ov/init"
cp tests/bluez/roads.sh "$ov/tavo/roads.sh"
strip -o "$ov/tavo/bin/tavo-ota" "$native/tools/tavo-ota"
strip -o "$ov/tavo/bin/tavo-bluez-module" "$native/tests/bluez/tavo-bluez-module"
chmod +x "$ov/init" "$ov/tavo/bin/"*
[ -n "$roads" ] && echo "export ROADS='$roads'" >"$ov/tavo/env"
for knob in BTD_DEBUG BT_MTU BTVIRT_ARGS; do
  [ -n "${!knob:-}" ] && echo "export $knob='${!knob}'" >>"$ov/tavo/env"
done
if [[ " $roads " == *" deb "* ]]; then
  deb=${TAVO_DEB:-$(ls dist/tavo-ota_*_amd64.deb 2>/dev/null | head -1)}
  [ -s "$deb" ] || { say "no .deb for the road deb (bash scripts/release.sh makes dist/tavo-ota_*_amd64.deb)"; exit 2; }
  cp "$deb" "$ov/tavo/tavo-ota.deb"
fi
# The kernel unpacks archives one after another: the small overlay first (a file of the root's of
# the same name would replace the overlay's).
(cd "$ov" && find . -mindepth 1 | cpio -o -H newc --quiet) >"$work/overlay.cpio"
cat "$work/overlay.cpio" "$image" >"$work/initrd"

# KVM only where it can run a stock kernel: a cheap look at the processor's flags, no trial boot.
accel=(-accel tcg,thread=multi -cpu max)
if [ -w /dev/kvm ] && grep -qwE 'vmx|svm' /proc/cpuinfo; then accel=(-enable-kvm -cpu host); fi
log=${TAVO_GUEST_LOG:-$guest/guest.log}
t0=$(date +%s%N)
status=0
timeout "${TAVO_GUEST_TIMEOUT:-600}" qemu-system-x86_64 "${accel[@]}" -m 1G -smp 2 -nographic -no-reboot \
  -kernel "/boot/vmlinuz-$kv" -initrd "$work/initrd" -nic none \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" </dev/null >"$log" 2>&1 || status=$?
secs=$((($(date +%s%N) - t0) / 1000000))
tr -d '\r' <"$log" | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | grep -E '^(GUEST|ROAD|MODULE|MEASURE|    )' || true
say "guest ran $((secs / 1000)).$(printf '%03d' $((secs % 1000))) s ($([ ${#accel[@]} = 2 ] && echo KVM || echo TCG)); qemu status $status"
passed=yes
grep -q 'GUEST: RESULT PASS' "$log" || passed=no
# The station's --json lines and records, brought out of the guest (it has no Python): every line
# valid against the schema and saying what the unit reports and the summary say.
if [ -z "$roads" ] || [[ " $roads " == *" station "* ]]; then
  records=$work/records
  mkdir "$records"
  check=no
  if tr -d '\r' <"$log" | sed -n 's/^RECORDS //p' | base64 -d 2>/dev/null | tar -xz -C "$records" 2>/dev/null &&
    [ -s "$records/station.jsonl" ]; then
    (cd "$records" && python3 "$root_dir/tests/tools/json_station_check.py" "$root_dir/docs/tavo-ota.schema.json" \
      station.jsonl "$(cat station.status)") >"$records/check.txt" 2>&1 && check=yes
    sed 's/^/    /' "$records/check.txt"
  else
    echo "    the station's lines and records did not come out of the guest"
  fi
  if [ $check = yes ]; then echo "ROAD station-json: PASS"; else echo "ROAD station-json: FAIL"; passed=no; fi
fi
[ $passed = yes ]
