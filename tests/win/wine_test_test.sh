#!/usr/bin/env bash
# wine_test_test.sh WINE_TEST: the emulator of the Windows build's GoogleTest runs, with a stand-in
# for Wine that fails silently on its first N starts and then runs the "program" (which echoes its
# arguments and input, writes to standard error and ends with status RC). Only silent failures are
# run again, twice at most; whatever ran is never run again; output, input and status pass through.
set -u
wine_test=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/wine" <<'STANDIN'
#!/usr/bin/env bash
n=$(cat "$STARTS" 2>/dev/null || echo 0)
echo $((n + 1)) >"$STARTS"
[ "$n" -lt "$SILENT" ] && exit 1
echo "ran $* <$(cat)>"
echo "on stderr" >&2
exit "$RC"
STANDIN
chmod +x "$dir/wine"
fail=0
# silent starts, program's status, expected status, expected starts, output expected
while read -r silent rc want_rc want_starts want_out; do
  rm -f "$dir/starts"
  out=$(echo input | STARTS="$dir/starts" SILENT=$silent RC=$rc WINE="$dir/wine" \
    bash "$wine_test" prog.exe --gtest_filter=a.b 2>"$dir/err")
  got_rc=$?
  starts=$(cat "$dir/starts")
  ran=no
  [ "$out" = "ran prog.exe --gtest_filter=a.b <input>"$'\n'"on stderr" ] && ran=yes
  notes=$(grep -c "Wine did not start it" "$dir/err")
  if [ "$got_rc" != "$want_rc" ] || [ "$starts" != "$want_starts" ] || [ "$ran" != "$want_out" ] ||
    [ "$notes" != $((want_starts - 1)) ]; then
    echo "FAIL silent=$silent rc=$rc: status $got_rc, $starts starts, output '$out', $notes notes"
    fail=1
  fi
done <<'CASES'
0 0 0 1 yes
0 3 3 1 yes
1 0 0 2 yes
1 4 4 2 yes
2 0 0 3 yes
3 0 1 3 no
9 0 1 3 no
CASES
[ "$fail" = 0 ] && echo "wine-test: only runs that never started were run again"
exit "$fail"
