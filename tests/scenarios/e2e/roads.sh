# The operator's roads through the program, shared by the front scripts that run them (training.sh
# on the training program, shipped.sh on the program that ships, over the world's components).
# A front script sets front (its name), sample, peek_exe, watch_exe (for the link-lost road) and
# world_speed (simulated seconds per real second of the world behind the program) and defines
#   start_road SCENARIO [SPEED]  the program started on the world of SCENARIO (start_main), at
#                                SPEED where the front can choose it (world_speed then says so)
#   end_road              checks after the program ended (may be empty)
# then calls run_roads ROAD....
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

scanner_mac="C8:47:8C:1A:2B:3C"

# after SECONDS: SECONDS of the world's time in real seconds.
after() { awk -v t="$1" -v s="$world_speed" 'BEGIN { print t / s }'; }

# switch_theme: the theme button pressed; theme says which one is shown.
theme=light
switch_theme() {
  click 400 699 145 29
  if [ "$theme" = light ]; then theme=dark; else theme=light; fi
  sleep 0.5
}

# check_themes PAGE CARD_X CARD_Y [BAR_PERCENT]: the theme button ("Тёмная тема") repaints the
# page in the dark palette — background, header band, card, accent strip, and on page 2 the
# progress bar at BAR_PERCENT (0 or 100) — and a second press brings the light one back.
check_themes() {
  click 400 699 145 29
  sleep 0.5
  shot "$1-dark"
  expect_px "$last_shot" 20 600 "$c_dark_background" "$1 background, dark theme"
  expect_px "$last_shot" 890 10 1B1B1D "$1 header band, dark theme"
  expect_px "$last_shot" "$2" "$3" 202124 "$1 card, dark theme"
  expect_px "$last_shot" 49 124 "$c_accent" "$1 accent strip, dark theme"
  case "${4:-}" in
    0) expect_bar "$last_shot" 0 "$c_dark_background" "$1, dark theme" ;;
    100) expect_bar "$last_shot" 100 "$c_accent" "$1, dark theme" ;;
  esac
  click 400 699 145 29
  sleep 0.5
  shot "$1-light"
  expect_px "$last_shot" 20 600 "$c_background" "$1 background, light theme again"
  expect_px "$last_shot" 890 10 "$c_surface" "$1 header band, light theme again"
  expect_px "$last_shot" "$2" "$3" "$c_surface" "$1 card, light theme again"
  case "${4:-}" in
    0) expect_bar "$last_shot" 0 "$c_background" "$1, light theme again" ;;
    100) expect_bar "$last_shot" 100 "$c_accent" "$1, light theme again" ;;
  esac
}

# Until the simulated operator has paired the scanner in Windows: 24 s of the world's time after
# the first listing began (with the window), and 2 s more.
wait_paired() {
  local left
  left=$(awk -v at="$main_at" -v now="$(date +%s.%N)" -v d="$(after 24)" 'BEGIN { l = at + d + 2 - now; print (l > 0 ? l : 0) }')
  sleep "$left"
}

# Step 1: the baseline listing (the ring in "Поиск"), the scanner paired in Windows meanwhile,
# "Поиск" proposing it, the confirmation. The baseline listing runs from the window's start and
# may last only seconds: its ring is looked for first, and page 1 checked on the screenshot of it
# (start_shot).
step1() {
  wait_ring --painted 638 112 214 50
  start_shot=$last_shot
  expect_px "$start_shot" 20 600 "$c_background" "page 1 background"
  expect_px "$start_shot" 60 160 "$c_surface" "pairing card"
  expect_px "$start_shot" 49 124 "$c_accent" "accent of the section title"
  log "baseline listing done"
  [ "$road" = update ] && check_themes page1 60 160
  wait_paired
  click 638 112 214 50
  wait_ring 638 112 214 50
  log "listing done"
  shot proposed
  # The proposed scanner selected: "Подтвердить сканер" in the accent colour.
  expect_px "$last_shot" 645 175 "$c_accent" "Подтвердить сканер enabled"
  click 638 169 214 36
  wait_box 100 confirm
  expect_box "Выбранный сканер:"
  expect_box "TAVO S"
  answer_yes
  wait_barcode SX32 394 292 854 446 sx32
  log "scanner confirmed"
}

# The version typed as the scanner types it, recorded: SX0F shown. Before that, the empty version
# field: the training program shows its hint there (there is no scanner to type the answer to
# SX32), the program that ships nothing.
record_version() {
  shot version-field
  local ink
  ink=$(field_ink "$last_shot" 49 353 324 28)
  if [ "$front" = shipped ]; then
    [ "$ink" -lt 60 ] || die "the empty version field shows something ($ink pixels, see $last_shot)"
  else
    [ "$ink" -ge 150 ] || die "no training hint in the empty version field ($ink pixels, see $last_shot)"
  fi
  xdotool type --delay 20 "V2.0.7"
  xdotool key Return
  sleep 0.3
  shot version
  click 49 386 324 34
  wait_barcode SX0F 394 493 854 647 sx0f
  log "version recorded"
}

# Step 2: the version recorded; SX0F and the unpairing; SX00.
step2() {
  record_version
  click 49 597 324 38
  wait_barcode SX00 394 493 854 647 sx00
  log "unpaired"
  click 49 597 324 38
  wait_box 100 sx00-question
  expect_box "Подтвердите, что SX00 уже отсканирован"
  answer_yes
  sleep 0.3
  shot page2
  expect_px "$last_shot" 20 600 "$c_background" "page 2 background"
  expect_px "$last_shot" 60 230 "$c_surface" "search card"
  expect_px "$last_shot" 49 124 "$c_accent" "accent of the section title"
  # Nothing sent yet: the progress bar shows only its background.
  expect_bar "$last_shot" 0 "$c_background" "page 2"
  # Page 1's barcode areas are gone: the update card's path field is there.
  [ "$(px "$last_shot" 400 297)" != "$(px "$start_shot" 400 297)" ] || die "page 2 not shown"
  [ "$road" = update ] && check_themes page2 60 230 0
  return 0
}

# Steps 3 and 4 up to the start: "Поиск BLE" with the scanner preselected, the BIN chosen (the OTA
# warning in its own look until the update runs), "Обновить прошивку" and its question. With
# "close", the operator tries to close the window as soon as the question is gone; with "watch",
# the progress is watched from outside from the question on (start_watch).
step3() {
  click 638 150 214 50
  wait_ring 638 150 214 50
  log "BLE search done"
  shot found
  click 638 281 214 32
  choose_file "Выберите BIN-прошивку" "$sample"
  sleep 0.3
  shot bin
  expect_warning "$last_shot" "normal $theme" "before the update"
  click 49 341 218 36
  wait_box 100 start-question
  expect_box "MAC: $scanner_mac"
  expect_box "Начать обновление?"
  [ "${1:-}" = watch ] && start_watch
  answer_yes
  log "update started"
  if [ "${1:-}" = close ]; then
    local cx cy
    read -r cx cy < <(close_box)
    xdotool mousemove "$cx" "$cy" click 1
    log "closing tried"
  fi
}

# save_log [page1]: saves the log through "Сохранить..." (page 1: "Сохранить журнал") and the
# save dialog; its path in saved.
save_log() {
  saved="$shots/log.txt"
  rm -f "$saved"
  if [ "${1:-}" = page1 ]; then click 638 658 214 29; else click 725 459 127 29; fi
  choose_file "Сохранить диагностический журнал" "$saved"
  for _ in $(seq 1 50); do [ -s "$saved" ] && break; sleep 0.1; done
  [ -s "$saved" ] || die "nothing saved to $saved"
  sleep 0.2
  [ "$(head -c 3 "$saved" | od -An -tx1 | tr -d ' ')" = efbbbf ] || die "log without byte-order mark"
  [ "$(grep -c $'\r$' "$saved")" -eq "$(wc -l <"$saved")" ] || die "log line without CR LF"
}

# has_lines FILE LINE...: the lines occur in the file in this order (each as a line's text after
# its time stamp, or the start of it); otherwise says which is missing, and fails.
has_lines() {
  local file=$1 at=0 n
  shift
  for want in "$@"; do
    n=$(tail -n +$((at + 1)) "$file" | tr -d '\r' | grep -n -F -- "  $want" | head -1 | cut -d: -f1)
    [ -n "$n" ] || { missing="log has no line \"$want\" after line $at (see $file)"; return 1; }
    at=$((at + n))
  done
}
# expect_lines FILE LINE...: has_lines, or the road fails.
expect_lines() { has_lines "$@" || die "$missing"; }

# updated_to_the_box SCENARIO: the road from its start to the success box, answered, and a shot.
updated_to_the_box() {
  start_road "$1"
  step1
  step2
  step3
  wait_box 300 success
  expect_box "Передача прошивки завершена, команда REBOOT отправлена."
  answer_enter
  shot done
}

road_update() {
  updated_to_the_box default
  # "Вернуться к началу" shown in the accent colour; the whole image sent.
  expect_px "$last_shot" 560 350 "$c_accent" "Вернуться к началу"
  expect_bar "$last_shot" 100 "$c_accent" "after the update"
  check_themes done 60 230 100
  save_log
  local sha
  sha=$(sha256sum "$sample" | cut -d' ' -f1)
  expect_lines "$saved" \
    "SORNVAL TAVO OTA UPGRADE v1.1.6. Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00 → BLE." \
    "Windows: baseline — поиск сопряжённых и доступных Bluetooth Classic / BLE." \
    "Windows: предложено новое сопряжение: " \
    "Шаг 1: подтверждён сканер: TAVO S; BLE; ID=" \
    "SX0F: оператор подтвердил закрытие Bluetooth-соединения." \
    "Удаление сопряжения: OK; ID=" \
    "SX00: оператор подтвердил переключение в Bluetooth-HID." \
    "BLE: выбран ранее подтверждённый MAC: $scanner_mac" \
    "--- OTA start: [OTA] TAVO S | $scanner_mac" \
    "BIN SHA-256: $sha" \
    "Подготовка завершена: разрешено стирание Flash." \
    "Передача завершена; REBOOT отправлен. Версия после перезапуска автоматически не определялась. Доступен новый цикл обновления."
  case "$(tail -1 "$saved" | tr -d '\r')" in
    [0-2][0-9]:[0-5][0-9]:[0-5][0-9]"  Передача завершена; REBOOT отправлен."*) ;;
    *) die "the log does not end with the success line" ;;
  esac
  grep -q "V2.0.7" "$saved" || die "the recorded version is not in the log"
  close_program
  [ "$prog_status" -eq 0 ] || die "exit status $prog_status"
}

road_stall() {
  start_road stall
  step1
  step2
  step3 close
  boxes_after_refused_close error "Обновление не завершено."
  expect_box "Flash мог быть стерт или записан частично."
  shot after-error
  # The update is over, half-written or not: the warning is back in its own look.
  expect_warning "$last_shot" "normal light" "after the failed update"
  # "Повторить SX00" (its place on page 2) is gone: the card's surface shows there.
  expect_px "$last_shot" 650 128 "$c_surface" "place of the hidden Повторить SX00"
  save_log
  expect_lines "$saved" "Подготовка завершена: разрешено стирание Flash." "ОШИБКА: запись 0x"
  close_program
  [ "$prog_status" -eq 0 ] || die "exit status $prog_status"
}

# emphasis_during_update: from the confirmed start until the update's box, the label looked at a
# few times a second: the OTA warning must show its emphasis in the theme the road runs in; a
# screenshot of the screen showing it is kept. Every look is kept in looks.txt.
emphasis_during_update() {
  local t="$shots/warning.ppm" look
  : >"$shots/looks.txt"
  for _ in $(seq 1 600); do
    warning_grab "$t"
    look=$(warning_look "$t" cropped)
    echo "$(date +%T.%N | cut -c1-12) $look" >>"$shots/looks.txt"
    if [ "$look" = "emphasis $theme" ]; then
      # The whole screen as it is now, uncompressed (quicker), kept once it shows the emphasis too.
      # On a slow machine the update may be over before the whole screen is taken: the label's
      # own frame is the evidence then, and is kept instead.
      import -window root "$shots/poll.ppm"
      shot_n=$((shot_n + 1))
      last_shot="$shots/$(printf %02d "$shot_n")-during.png"
      if [ "$(warning_look "$shots/poll.ppm")" = "$look" ]; then
        convert "$shots/poll.ppm" "$last_shot"
      else
        echo "$(date +%T.%N | cut -c1-12) the screen had moved on: the label's frame kept" >>"$shots/looks.txt"
        convert "$t" "$last_shot"
      fi
      return 0
    fi
    [ -n "$(xdotool search --name "$title_box" 2>/dev/null)" ] &&
      die "the update ended before the OTA warning showed its emphasis (see looks.txt)"
    sleep 0.05
  done
  die "the OTA warning never showed its emphasis (see looks.txt)"
}

# The scanner leaves the bench mid-update and is back 3 s later: the program reconnects and goes
# on where the module's answers stopped; the one box at the end is the success. The world runs at
# resume_speed here (slower than the other roads), so that the resumption lasts seconds, as an
# operator sees it. The update runs in the theme road_theme names (light, or dark: switched on
# page 2); the OTA warning shows its emphasis while the flash changes, and not before or after.
# What the progress showed meanwhile is watched from outside.
road_link_lost() {
  start_road link-lost-returns "$resume_speed"
  step1
  step2
  [ "${road_theme:-light}" = dark ] && switch_theme
  step3 watch
  emphasis_during_update
  wait_box 300 success
  expect_box "Передача прошивки завершена, команда REBOOT отправлена."
  answer_enter
  shot done
  stop_watch
  # Over: "Вернуться к началу" in the warning's place, no emphasis left; the whole image sent.
  expect_px "$last_shot" 560 350 "$c_accent" "Вернуться к началу"
  case "$(warning_look "$last_shot")" in emphasis*) die "the OTA warning is emphasised after the update" ;; esac
  case "$(warning_look "$last_shot")" in emphasis*) die "the OTA warning is emphasised after the update" ;; esac
  expect_bar "$last_shot" 100 "$c_accent" "after the resumed update"
  [ "$theme" = light ] || switch_theme
  # What the progress showed (progress.txt: milliseconds, status line, percentage, bar, whether the
  # line fits): every line whole on the status line (a wider one is cut to its first line); the loss
  # and the wait for the scanner with its seconds left, counting down; then the reconnection's
  # attempts; then the writing again from its position; once it moved, the bar never back at 0, and
  # at 100 at the end. (The writing before the loss lasts a few tens of milliseconds here: it may
  # come and go between two looks.)
  local progress="$shots/progress.txt"
  awk -F'\t' -v mac="$scanner_mac" '
    $2 ~ /^Связь потеряна, ожидание сканера/ {
      want = "Связь потеряна, ожидание сканера: ещё "
      if (index($2, want) != 1 || $2 !~ / с\. Не выключайте сканер!$/) bad = bad "a wait line reads: " $2 "; "
      n = substr($2, length(want) + 1) + 0
      if (waits && n > left) bad = bad "the seconds left went up: " left " then " n "; "
      if (n > 60 || n < 1) bad = bad "seconds left out of range: " n "; "
      left = n; waits++
    }
    $2 ~ /^Повторное подключение/ {
      if (!waits) bad = bad "an attempt before the wait; "
      if ($2 !~ /^Повторное подключение \([1-3]\/3\)\. Не выключайте сканер!$/) bad = bad "an attempt reads: " $2 "; "
      attempts++
    }
    $2 ~ /^Запись прошивки: / && attempts { again = 1 }
    $5 != "fits" { bad = bad "the status line shows only the start of: " $2 "; " }
    $4 > 0 { moved = 1 }
    moved && $4 == 0 && back == "" { back = $0 }
    { last = $4 }
    END {
      if (!waits) print "no wait for the scanner shown"
      else if (!attempts) print "no reconnection attempt shown"
      else if (!again) print "no writing shown after the reconnection"
      if (bad != "") print bad
      if (back != "") print "the bar went back to 0: " back
      if (last != 100) print "the bar ends at " last
    }' "$progress" >"$shots/progress.check"
  [ -s "$shots/progress.check" ] && die "progress: $(cat "$shots/progress.check") (see $progress)"
  save_log
  expect_lines "$saved" "Подготовка завершена: разрешено стирание Flash." \
    "Связь потеряна на 0x" \
    "Ожидание сканера $scanner_mac в эфире (до 60 с)" \
    "Сканер снова в эфире" \
    "Connect $scanner_mac (address type 1), attempt 1/3" \
    "Продолжение с 0x" \
    "Все блоки переданы; отправка REBOOT." \
    "Передача завершена; REBOOT отправлен." \
    "Связь с модулем терялась во время обновления: 1 раз(а); продолжено после повторного подключения: 1."
  grep -q "ОШИБКА" "$saved" && die "the resumed update logged an error"
  close_program
  [ "$prog_status" -eq 0 ] || die "exit status $prog_status"
}

# The first device lookup hangs 60 s inside Windows: the watchdog's alarm 35 s after the
# connection attempt began (of the program's time), then, once the lookup has come back, the
# attempt given up.
road_hang() {
  start_road hang
  step1
  step2
  step3 close
  boxes_after_refused_close watchdog "Windows BLE не завершил операцию за 35 секунд." 600
  expect_box "Этап: Connect $scanner_mac (address type 1), attempt 1/3"
  shot after-alarm
  # The update still runs (the worker hangs in Windows), but erasing was never permitted.
  expect_warning "$last_shot" "normal light" "while the connection hangs"
  # The worker still hangs in the platform call; once Windows lets it go, it gives up.
  sleep "$(after 25)"
  for _ in 1 2 3 4 5; do
    save_log
    has_lines "$saved" "ТАЙМ-АУТ подготовки OTA (35 с без продвижения): Connect $scanner_mac (address type 1), attempt 1/3." \
      "ОШИБКА: подключение отменено по тайм-ауту" && break
    sleep 2
  done
  expect_lines "$saved" "ТАЙМ-АУТ подготовки OTA (35 с без продвижения): Connect $scanner_mac (address type 1), attempt 1/3." \
    "ОШИБКА: подключение отменено по тайм-ауту"
  grep -q "Подготовка завершена: разрешено стирание Flash." "$saved" && die "erasing was permitted after the alarm"
  close_program
  [ "$prog_status" -eq 0 ] || die "exit status $prog_status"
}

# Windows fails to remove the scanner's pairing after SX0F: the program says so, keeps SX00
# locked (SX0F stays shown) and logs the failure; the pairing stays in Windows.
road_unpair_fails() {
  start_road unpair-fails
  step1
  record_version
  click 49 597 324 38
  wait_box 100 unpair-failed
  expect_box "Windows не подтвердила удаление выбранного сопряжения."
  expect_box "Windows не удалила сопряжение: Failed (4)"
  expect_box "SX00 заблокирован."
  answer_enter
  shot after-failure
  expect_px "$last_shot" 60 616 "$c_accent" "Повторить удаление offered"
  [ "$(barcode "$last_shot" 394 493 854 647)" = SX0F ] || die "SX0F is not shown after the failed unpairing"
  save_log page1
  expect_lines "$saved" "SX0F: оператор подтвердил закрытие Bluetooth-соединения." \
    "Удаление сопряжения: TAVO S; ID=" "Удаление сопряжения: ОШИБКА: Windows не удалила сопряжение: Failed (4)"
  grep -q "Удаление сопряжения: OK" "$saved" && die "the log says the pairing was removed"
  grep -q "SX00: оператор подтвердил" "$saved" && die "SX00 went on after the failed unpairing"
  close_program
  [ "$prog_status" -eq 0 ] || die "exit status $prog_status"
}

# run_roads ROAD...: each road with a fresh folder of screenshots in $TAVO_BUILD/e2e/$front/<road>;
# stops at the first that fails.
run_roads() {
  local status=0 t0
  for road in "$@"; do
    shots="$TAVO_BUILD/e2e/$front/$road"
    rm -rf "$shots"
    mkdir -p "$shots"
    shot_n=0
    t0=$(date +%s)
    log "road $road"
    ( [ -n "${TAVO_E2E_TRACE:-}" ] && set -x; "road_${road//-/_}" && end_road ) || status=1
    log "road $road: $(( $(date +%s) - t0 )) s"
    [ "$status" -eq 0 ] || break
  done
  return "$status"
}
