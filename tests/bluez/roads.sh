#!/bin/bash
# The roads in the BlueZ guest: a real Linux Bluetooth stack (the kernel's, bluetoothd, D-Bus)
# over emulated LE controllers on one emulated air (btvirt): hci0 for tavo-ota --bluez, hci1..hci3
# for modules (tavo-bluez-module, the project's simulated module as a GATT peripheral), hci4 and
# hci5 for the station's further links: btvirt 5.66's controller carries the ATT of one link at a
# time (a second link's MTU exchange is never answered while the first is up), so the station
# spreads its three links over three adapters, as a bench with three dongles would. Each road
# prints "ROAD NAME: PASS" or "ROAD NAME: FAIL (why)"; the last line is "GUEST: RESULT PASS" only
# when every road passed. ROADS (from /tavo/env) picks roads; all by default.
set -u
T=${TAVO_OTA:-/tavo/bin/tavo-ota}
M=/tavo/bin/tavo-bluez-module
ROADS=${ROADS:-scan update station resume silent}
up() { cut -d' ' -f1 /proc/uptime; }
ms() { local u; u=$(up); echo "${u/./}0"; }  # uptime in milliseconds
since() { local d=$(($(ms) - $1)); printf '%d.%03d' $((d / 1000)) $((d % 1000)); }
failed=0
pass() { echo "ROAD $1: PASS ($(up) s)"; }
fail() { echo "ROAD $1: FAIL ($2)"; failed=1; }
show() { sed 's/^/    /' "$@"; }

# The stack: modules, the system bus, bluetoothd, four LE-only controllers.
modprobe bluetooth && modprobe hci_vhci || echo "GUEST: modprobe failed"
mkdir -p /run/dbus /var/lib/bluetooth
dbus-uuidgen --ensure=/etc/machine-id
dbus-daemon --system --fork --nopidfile || echo "GUEST: dbus-daemon failed"
# One ATT bearer per link, as a module offers: no Enhanced ATT (BlueZ's default is 3 channels).
sed -i 's/^\[GATT\]/[GATT]\nChannels = 1/' /etc/bluetooth/main.conf
[ -n "${BT_MTU:-}" ] && sed -i "s/^\[GATT\]/[GATT]\nExchangeMTU = $BT_MTU/" /etc/bluetooth/main.conf
bluetoothd() {
  /usr/libexec/bluetooth/bluetoothd -n ${BTD_DEBUG:+-d} >>/tmp/bluetoothd.log 2>&1 &
  echo $! >/tmp/bluetoothd.pid
  for _ in $(seq 100); do
    dbus-send --system --print-reply --dest=org.bluez / org.freedesktop.DBus.Introspectable.Introspect >/dev/null 2>&1 && break
    sleep 0.1
  done
}
powered() {
  dbus-send --system --print-reply --dest=org.bluez "/org/bluez/hci$1" org.freedesktop.DBus.Properties.Get \
    string:org.bluez.Adapter1 string:Powered 2>/dev/null | grep -q true
}
# Every controller, powered (all within 30 s); the ones that are not, listed.
unpowered() {
  local a missing="" end=$(($(ms) + 30000))
  for a in 0 1 2 3 4 5; do
    while ! powered $a && [ "$(ms)" -lt $end ]; do sleep 0.2; done
    powered $a || missing="$missing hci$a"
  done
  echo "$missing"
}
bluetoothd
btvirt ${BTVIRT_ARGS:--L -l6} >/tmp/btvirt.log 2>&1 &
# bluetoothd takes the controllers in no fixed order and powers each itself. (btmgmt beside it
# while it sets a controller up has cost that controller its adapter.) On a host loaded by a build
# hci0 and two more have stayed without an adapter for good (seen in CI on two cores): bluetoothd is
# started once more then, and reads every controller afresh.
missing=$(unpowered)
if [ -n "$missing" ]; then
  echo "GUEST: not powered by bluetoothd:$missing; bluetoothd started again"
  kill "$(cat /tmp/bluetoothd.pid)" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$(cat /tmp/bluetoothd.pid)" 2>/dev/null || break; sleep 0.1; done
  bluetoothd
  missing=$(unpowered)
  [ -z "$missing" ] || echo "GUEST: still not powered:$missing"
fi
echo "GUEST: stack up at $(up) s"
$T make-sample /tmp/fw.bin 100000 --force || echo "GUEST: make-sample failed"

# module ADAPTER [ARGS...]: starts a module and waits until it advertises; its address in ADDR_<adapter>.
module() {
  local a=$1
  shift
  rm -f "/tmp/$a.ready" "/tmp/$a.verdict"
  $M --adapter "$a" --image /tmp/fw.bin --ready "/tmp/$a.ready" --verdict "/tmp/$a.verdict" --seconds 300 "$@" \
    >"/tmp/$a.log" 2>&1 &
  echo $! >"/tmp/$a.pid"
  for _ in $(seq 200); do [ -s "/tmp/$a.ready" ] && break; kill -0 "$(cat "/tmp/$a.pid")" 2>/dev/null || break; sleep 0.2; done
  [ -s "/tmp/$a.ready" ] || { echo "GUEST: module $a did not start"; show "/tmp/$a.log"; }
  printf -v "ADDR_$a" '%s' "$(cat "/tmp/$a.ready" 2>/dev/null)"
}
# verdict ADAPTER: ends the module; true when its flash holds the image and REBOOT matched.
verdict() {
  local pid
  pid=$(cat "/tmp/$1.pid")
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  show "/tmp/$1.log"
  grep -q 'flash-equals-image=yes reboot-matched=yes' "/tmp/$1.verdict" 2>/dev/null
}
stop() { kill -TERM "$(cat "/tmp/$1.pid")" 2>/dev/null; sleep 0.5; }
field() { grep -o "\"$2\": *[^,}]*" "$1" | head -1 | sed 's/.*: *//; s/"//g'; }

for road in $ROADS; do
  echo "GUEST: road $road at $(up) s"
  case $road in
    scan)
      module hci1
      timeout 60 "$T" scan --bluez --seconds 4 >/tmp/scan.out 2>/tmp/scan.err
      rc=$?
      show /tmp/scan.out
      stop hci1
      if [ $rc = 0 ] && grep -q "^\[OTA\] TAVO S | $ADDR_hci1 | " /tmp/scan.out; then pass scan
      else show /tmp/scan.err; fail scan "exit $rc; no [OTA] TAVO S | $ADDR_hci1"; fi
      ;;
    update)
      module hci1
      t0=$(ms)
      timeout 240 "$T" update /tmp/fw.bin --bluez --address "$ADDR_hci1" --yes --report /tmp/update.json \
        >/tmp/update.out 2>&1
      rc=$?
      echo "GUEST: update of 100000 bytes took $(since "$t0") s"
      grep -E 'ATT MTU|OTA service|Connect|ошибка|REBOOT|Device1|обновл' /tmp/update.out | head -30 | show
      if verdict hci1 && [ $rc = 0 ] && [ "$(field /tmp/update.json outcome)" = updated ]; then pass update
      else tail -40 /tmp/update.out | show; fail update "exit $rc; outcome $(field /tmp/update.json outcome)"; fi
      ;;
    station)
      module hci1; module hci2; module hci3
      rm -rf /tmp/station /tmp/records
      mkdir -p /tmp/records
      t0=$(ms)
      # --json: its lines on standard output, the text (log, table) on standard error. The records
      # are named from the folder it runs in, so that the host reads them where it unpacks them.
      (cd /tmp/records && timeout 300 "$T" update /tmp/fw.bin --bluez=hci0,hci4,hci5 --all --parallel 3 --yes --json \
        --report-dir station >station.jsonl 2>/tmp/station.out)
      rc=$?
      echo $rc >/tmp/records/station.status
      echo "GUEST: station of 3 took $(since "$t0") s"
      sed -n '/^unit /,$p' /tmp/station.out | show
      ok=1
      for a in hci1 hci2 hci3; do verdict $a || ok=0; done
      summary=$(ls /tmp/records/station/*/summary.json 2>/dev/null | head -1)  # the run's own folder
      # The lines and the records for the host, which checks them against the schema (the guest
      # has no Python): a gzip'd tar in base64, one RECORDS line each.
      (cd /tmp/records && tar -cz station.jsonl station.status station | base64 -w 76 | sed 's/^/RECORDS /')
      if [ $ok = 1 ] && [ $rc = 0 ] && [ -n "$summary" ] && [ "$(field "$summary" exitStatus)" = 0 ]; then pass station
      else
        grep -E "Connect|BlueZ|ОШИБКА|Связь" /tmp/station.out | grep -v Запись | tail -60 | show
        fail station "exit $rc; verdicts ok=$ok"
      fi
      ;;
    resume)
      module hci1 --drop-after 200 --back-after 3
      timeout 240 "$T" update /tmp/fw.bin --bluez --address "$ADDR_hci1" --yes --report /tmp/resume.json \
        >/tmp/resume.out 2>&1
      rc=$?
      grep -E 'Связь|потеряна|Повторное|эфире|Connected=false|Device1' /tmp/resume.out | head -20 | show
      resumes=$(field /tmp/resume.json resumes)
      if verdict hci1 && [ $rc = 0 ] && [ "$resumes" = 1 ]; then pass resume
      else tail -40 /tmp/resume.out | show; fail resume "exit $rc; resumes $resumes"; fi
      ;;
    silent)
      module hci2 --silent-after 100
      timeout 240 "$T" update /tmp/fw.bin --bluez --address "$ADDR_hci2" --yes --report /tmp/silent.json \
        >/tmp/silent.out 2>&1
      rc=$?
      stop hci2
      tail -12 /tmp/silent.out | show
      if [ $rc = 3 ] && [ "$(field /tmp/silent.json outcome)" = failed-after-erase ] &&
        grep -q '"flashTouched": *true' /tmp/silent.json; then pass silent
      else fail silent "exit $rc; outcome $(field /tmp/silent.json outcome)"; fi
      ;;
    deb)
      # The release's package, installed as a bench installs it, and its program on a module.
      if ! dpkg -i /tavo/tavo-ota.deb >/tmp/dpkg.out 2>&1; then show /tmp/dpkg.out; fail deb "dpkg -i failed"; continue; fi
      module hci3
      timeout 240 /usr/bin/tavo-ota update /tmp/fw.bin --bluez --address "$ADDR_hci3" --yes --quiet >/tmp/deb.out 2>&1
      rc=$?
      show /tmp/deb.out
      if verdict hci3 && [ $rc = 0 ] && [ -s /usr/share/doc/tavo-ota/README.Linux ]; then pass deb
      else fail deb "exit $rc"; fi
      ;;
    measure)
      # Not a check: the figures of one update on the emulated air (README, "Measured on the
      # emulated air"). CPU seconds of each process from /proc, the writes' times from the verbose
      # log, the loss as the central's bus tells it (dbus-monitor's stamps) beside the module's.
      cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; }  # utime + stime, in clock ticks
      hz=$(getconf CLK_TCK)
      btd=$(pidof bluetoothd)
      module hci1 --drop-after 300 --back-after 3
      dbus-monitor --system "type='signal',sender='org.bluez',member='PropertiesChanged',path='/org/bluez/hci0/dev_${ADDR_hci1//:/_}'" \
        >/tmp/monitor.out 2>&1 &
      mon=$!
      b0=$(cpu "$btd")
      t0=$(ms)
      "$T" update /tmp/fw.bin --bluez --address "$ADDR_hci1" --yes --verbose --report /tmp/measure.json >/tmp/measure.out 2>&1 &
      ota=$!
      last=0
      while kill -0 $ota 2>/dev/null; do last=$(cpu $ota 2>/dev/null || echo "$last"); sleep 0.2; done
      wait $ota
      rc=$?
      elapsed=$(since "$t0")
      b1=$(cpu "$btd")
      kill $mon
      frames=$(grep -c 'WRITE ->' /tmp/measure.out)
      echo "MEASURE: exit $rc; $frames frames in $elapsed s (one loss, back after 3 s)"
      echo "MEASURE: CPU tavo-ota $((last * 1000 / hz)) ms, bluetoothd $(((b1 - b0) * 1000 / hz)) ms, per frame: tavo-ota $((last * 1000000 / hz / frames)) us, bluetoothd $(((b1 - b0) * 1000000 / hz / frames)) us"
      grep -o 'WriteValue (command) [0-9.]* ms' /tmp/measure.out | awk '{print $3}' | sort -n |
        awk '{v[NR]=$1} END {printf "MEASURE: WriteValue (command) ms: min %s median %s p90 %s max %s over %d writes\n", v[1], v[int(NR/2)+1], v[int(NR*0.9)], v[NR], NR}'
      grep -E 'stages|"seconds"|writeBytesPerSecond' /tmp/measure.json | head -3 | show
      grep -E 'dropping|link dropped' "/tmp/hci1.log" | show
      # Each Device1.Connected the central's bluetoothd told, with the bus's own time stamp.
      awk '/^signal time=/ {split($2, t, "="); at = t[2]} /string "Connected"/ {c = 1; next}
        c && /boolean/ {print "MEASURE: Connected=" $3 " at wall " at; c = 0}' /tmp/monitor.out
      verdict hci1 && pass measure || fail measure "exit $rc"
      ;;
    *) fail "$road" "no such road" ;;
  esac
done
grep -iE 'error|fail' /tmp/bluetoothd.log | grep -viE 'experimental|sap-server|Operation not permitted' | tail -5 | show
[ $failed = 0 ] && echo "GUEST: RESULT PASS" || echo "GUEST: RESULT FAIL"
