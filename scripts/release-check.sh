#!/usr/bin/env bash
# Checks the release as an operator or an IT department receives it: runs scripts/release.sh,
# then unpacks dist/ in a folder of its own and checks what was shipped.
#   bash scripts/release-check.sh                  release, then check dist/
#   bash scripts/release-check.sh --reproducible   the same with release.sh --check-reproducible
#   bash scripts/release-check.sh --no-build       check dist/ as it is
set -euo pipefail
cd "$(dirname "$0")/.."
export LC_ALL=C
case "${1:-}" in
  "") bash scripts/release.sh ;;
  --reproducible) bash scripts/release.sh --check-reproducible ;;
  --no-build) ;;
  *) echo "usage: bash scripts/release-check.sh [--reproducible | --no-build]" >&2; exit 2 ;;
esac

build=build/release
# What the release was made from (scripts/release.sh writes it).
field() { sed -n "s/^$1=//p" "$build/release.env"; }
version=$(field version)
epoch=$(field SOURCE_DATE_EPOCH)
[ "$version" = "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] || { echo "release-check: $build is not the release's build"; exit 1; }
name=sornval-tavo-ota-$version-win64
exes=(SORNVAL_OTA.exe SORNVAL_OTA_TRAINING.exe tavo-ota.exe)
failures=0
fail() { echo "release-check: FAILED: $*"; failures=$((failures + 1)); }

# dist/ holds exactly the zip, the MSI and their sums; the zip exactly these entries.
deb=tavo-ota_${version}_amd64.deb
[ "$(ls dist | sort)" = "$(printf '%s\n' SHA256SUMS "$name.msi" "$name.zip" "$deb" | sort)" ] || fail "dist/ holds" dist/*
want=$(printf "$name/%s\n" "" LICENSES/ LICENSES/DejaVu-fonts.txt LICENSES/GCC-runtime.txt \
  LICENSES/GPL-3.txt LICENSES/README.txt LICENSES/mingw-w64.txt LICENSES/stb.txt README_RU.txt \
  SORNVAL_OTA.exe SORNVAL_OTA_TRAINING.exe TAVO_TRAINING_SAMPLE.bin tavo-ota.exe)
got=$(unzip -Z1 "dist/$name.zip")
[ "$got" = "$want" ] || fail "the zip's entries differ from the release's list:$(diff <(echo "$want") <(echo "$got") | sed 's/^/\n  /')"

# As a download: the zip, the MSI and SHA256SUMS in a folder, the zip unpacked, the sums checked.
here=$(mktemp -d "${TMPDIR:-/tmp}/tavo-release-check.XXXXXX")
trap 'rm -rf "$here"' EXIT
cp "dist/$name.zip" "dist/$name.msi" "dist/$deb" dist/SHA256SUMS "$here/"
(cd "$here" && unzip -q "$name.zip") || fail "the zip does not unpack"
(cd "$here" && sha256sum --strict -c SHA256SUMS) >"$here/sums.log" 2>&1 || fail "SHA256SUMS: $(grep -v ': OK$' "$here/sums.log")"
for exe in "${exes[@]}"; do grep -q "^[0-9a-f]\{64\}  $name/$exe\$" dist/SHA256SUMS || fail "SHA256SUMS lacks $exe"; done
for f in "$name.zip" "$name.msi" "$deb"; do grep -q "^[0-9a-f]\{64\}  $f\$" dist/SHA256SUMS || fail "SHA256SUMS lacks $f"; done

# Every entry carries the commit's time, not the time it was packed.
python3 - "dist/$name.zip" "$epoch" <<'EOF' || fail "the zip's time stamps are not SOURCE_DATE_EPOCH's"
import sys, time, zipfile
epoch = int(sys.argv[2])
want = time.gmtime(max(epoch, 315532800))[:6]
want = want[:5] + (want[5] - want[5] % 2,)  # the zip format keeps even seconds
stamps = {i.date_time for i in zipfile.ZipFile(sys.argv[1]).infolist()}
sys.exit(0 if stamps == {want} else "%s != %s" % (stamps, want))
EOF

# The Linux package: its fields, exactly its files (owned by root, with the commit's time), the
# program stripped, without test code or a build folder, and what it says of its version; its
# README the README's Linux section.
info=$(dpkg-deb --field "$here/$deb")
for f in "Package: tavo-ota" "Version: $version" "Architecture: amd64"; do grep -qx "$f" <<<"$info" || fail "$deb: no $f"; done
grep -q "^Depends: bluez (>= 5.66), .*libsdbus-c++1" <<<"$info" || fail "$deb: Depends: $(grep ^Depends <<<"$info")"
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
listing=$(dpkg-deb --contents "$here/$deb")
want_files=$(printf '%s\n' ./ ./usr/ ./usr/bin/ ./usr/bin/tavo-ota ./usr/share/ ./usr/share/doc/ ./usr/share/doc/tavo-ota/ \
  ./usr/share/doc/tavo-ota/README.Linux ./usr/share/doc/tavo-ota/copyright)
[ "$(awk '{print $6}' <<<"$listing")" = "$want_files" ] || fail "$deb holds: $(awk '{print $6}' <<<"$listing" | tr '\n' ' ')"
[ "$(awk '{print $2}' <<<"$listing" | sort -u)" = root/root ] || fail "$deb: files not owned by root"
[ "$(awk '{print $4" "$5}' <<<"$listing" | sort -u)" = "$stamp" ] || fail "$deb: time stamps are not SOURCE_DATE_EPOCH's ($stamp)"
mkdir "$here/deb"
dpkg-deb -x "$here/$deb" "$here/deb"
prog=$here/deb/usr/bin/tavo-ota
readelf -S "$prog" | grep -q '\.symtab' && fail "$deb: tavo-ota is not stripped"
n=$(strings -a "$prog" | grep -c -E 'testing::|gtest|googletest|GTEST_|gmock' || true)
[ "$n" = 0 ] || fail "$deb: tavo-ota carries $n strings of GoogleTest"
for p in "$PWD" "$(realpath build/release-linux)" "$PWD/src"; do grep -q -a -F "$p" "$prog" && fail "$deb: tavo-ota contains the path $p"; done
[ "$("$prog" --version)" = "tavo-ota $version" ] || fail "$deb: tavo-ota --version prints $("$prog" --version)"
"$prog" --help | grep -q -- "--bluez" || fail "$deb: tavo-ota --help does not name --bluez"
sed -n '/^<!-- linux-section -->$/,/^<!-- \/linux-section -->$/p' README.md | sed '1d;$d' >"$here/linux-section"
tail -n +3 "$here/deb/usr/share/doc/tavo-ota/README.Linux" | cmp -s - "$here/linux-section" || fail "$deb: README.Linux is not the README's Linux section"
grep -q "Bitstream Vera" "$here/deb/usr/share/doc/tavo-ota/copyright" || fail "$deb: copyright lacks the fonts' licence"

# The certificate the release signed with: the test certificate unless TAVO_SIGN_PFX was given.
signer=$build/signing/signer.pem
ca=$build/signing/test-cert.pem
[ -z "${TAVO_SIGN_PFX:-}" ] || ca=${TAVO_SIGN_CA:-/etc/ssl/certs/ca-certificates.crt}
leaf=$(openssl x509 -in "$signer" -outform DER | sha256sum | cut -d' ' -f1)
verify=(osslsigncode verify -CAfile "$ca" -require-leaf-hash "sha256:$leaf")
[ -z "${TAVO_SIGN_TIMESTAMP:-}" ] || verify+=(-TSA-CAfile "${TAVO_SIGN_TSA_CA:-/etc/ssl/certs/ca-certificates.crt}")
verified() {  # verified FILE: signed with SHA-256 by the release's certificate, intact
  "${verify[@]}" -in "$1" >"$here/verify.log" 2>&1 \
    || fail "$(basename "$1"): the signature does not verify against $ca with the signer $signer: $(grep -v '^$' "$here/verify.log" | tail -5)"
  grep -q "^Message digest algorithm *: SHA256" "$here/verify.log" || fail "$(basename "$1") is not signed with SHA-256"
  [ -z "${TAVO_SIGN_TIMESTAMP:-}" ] || grep -q "^Timestamp Server Signature verification: ok" "$here/verify.log" \
    || fail "$(basename "$1"): the timestamp does not verify"
}
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
for exe in "${exes[@]}"; do
  f=$here/$name/$exe
  size=$(stat -c %s "$f")
  [ "$size" -lt 5000000 ] || fail "$exe is $size bytes, not under 5 MB"
  verified "$f"
  # Signing added a signature and nothing else: anyone who builds the commit can hold a download
  # to the build's own output this way.
  osslsigncode remove-signature -in "$f" -out "$here/unsigned-$exe" >/dev/null 2>&1
  cmp -s "$here/unsigned-$exe" "$build/unsigned/$exe" || fail "$exe without its signature is not the build's $build/unsigned/$exe"
  # The test framework of a test build (src/headless links it with TAVO_TESTS).
  n=$(strings -a "$f" | grep -c -E 'testing::|gtest|googletest|GTEST_|gmock' || true)
  [ "$n" = 0 ] || fail "$exe carries $n strings of GoogleTest"
  # Neither this folder nor the build folder: nothing that tells where it was built.
  for p in "$PWD" "$(realpath "$build")" "$PWD/src"; do
    if grep -q -a -F "$p" "$f" || utf16 "$p" | grep -q -a -F -f - "$f" 2>/dev/null; then fail "$exe contains the path $p"; fi
  done
  objdump=$(x86_64-w64-mingw32-objdump -p "$f")
  grep -q "^Time/Date.*1970$" <<<"$objdump" || fail "$exe carries a link time: $(grep '^Time/Date' <<<"$objdump")"
  x86_64-w64-mingw32-nm "$f" 2>&1 | grep -q "no symbols" || fail "$exe is not stripped"
  # The version from CMakeLists.txt, in VERSIONINFO (UTF-16), the manifest, and what the program shows.
  for v in "FileVersion" "ProductVersion"; do
    python3 - "$f" "$v" "$version" <<'EOF' || fail "$exe: VERSIONINFO $v is not $version"
import sys
data, key, want = open(sys.argv[1], "rb").read(), sys.argv[2], sys.argv[3]
at = data.find((key + "\0").encode("utf-16-le"))
if at < 0: sys.exit(1)
at += len(key + "\0") * 2
while data[at:at + 2] == b"\0\0": at += 2
end = data.find(b"\0\0", at)
end += (end - at) % 2
sys.exit(0 if data[at:end].decode("utf-16-le") == want else data[at:end].decode("utf-16-le"))
EOF
  done
  utf16 "${exe}" | grep -q -a -F -f - "$f" || fail "$exe: VERSIONINFO does not name it"
  grep -q -a -F "version=\"$version.0\" processorArchitecture=\"amd64\"" "$f" || fail "$exe: the manifest's version is not $version.0"
done
for exe in SORNVAL_OTA.exe SORNVAL_OTA_TRAINING.exe; do
  utf16 "SORNVAL TAVO OTA UPGRADE v$version" | grep -q -a -F -f - "$here/$name/$exe" || fail "$exe: the window's title has not v$version"
done

# The guide, with a BOM and CRLF for Notepad, and the licence notices, none of them empty.
guide=$here/$name/README_RU.txt
[ "$(head -c 3 "$guide" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "README_RU.txt has no UTF-8 BOM"
[ "$(grep -c $'\r$' "$guide")" = "$(wc -l <"$guide")" ] || fail "README_RU.txt has lines without CRLF"
grep -q "SORNVAL TAVO OTA UPGRADE $version" "$guide" || fail "README_RU.txt does not name version $version"
for l in "$here/$name"/LICENSES/*; do [ -s "$l" ] || fail "$(basename "$l") is empty"; done
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$here/$name/LICENSES/GCC-runtime.txt" || fail "GCC-runtime.txt lacks the runtime library exception"

# The installer: signed, for the current user without elevation, the zip's files exactly, and the
# two Start-menu entries.
msi=$here/$name.msi
table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }  # the rows of a table
verified "$msi"
words=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
[ $(( ${words:-0} & 8 )) = 8 ] || fail "the MSI asks for elevation (word count ${words:-none})"
props=$(table Property)
grep -q "^ALLUSERS" <<<"$props" && fail "the MSI sets ALLUSERS: not a per-user install"
grep -q "^ProductVersion	$version\$" <<<"$props" || fail "the MSI's ProductVersion is not $version"
shortcuts=$(table Shortcut | cut -f3,5 | sort)
[ "$shortcuts" = "$(printf 'SORNVAL TAVO OTA TRAINING\t[INSTALLDIR]SORNVAL_OTA_TRAINING.exe\nSORNVAL TAVO OTA UPGRADE\t[INSTALLDIR]SORNVAL_OTA.exe')" ] \
  || fail "the MSI's Start-menu entries are: $shortcuts"
# Windows leaves a folder of the user's profile behind unless the RemoveFile table names it (the
# rule ICE64 checks); Wine removes it anyway, so the table is read here.
for d in $(table Component | cut -f3 | sort -u); do
  table RemoveFile | cut -f4 | grep -qx "$d" || fail "the MSI does not remove the folder $d on uninstall"
done
mkdir "$here/msi"
msiextract -C "$here/msi" "$msi" >/dev/null
diff -r "$here/$name" "$here/msi/Programs/SORNVAL TAVO OTA" >"$here/msi.diff" 2>&1 || fail "the MSI's files differ from the zip's: $(cat "$here/msi.diff")"

# Under Wine: the shipped programs start (the self-test, the usage), and the MSI installs into
# the user's programs folder with its Start-menu entries and uninstalls without a trace.
export TAVO_BUILD=$PWD/$build
# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
wine_up >/dev/null 2>&1
trap 'wine_down; rm -rf "$here"' EXIT
for exe in SORNVAL_OTA.exe SORNVAL_OTA_TRAINING.exe; do
  DISPLAY='' "$WINE" "$here/$name/$exe" --self-test >/dev/null 2>&1 || fail "$exe --self-test exits $?"
done
"$WINE" "$here/$name/tavo-ota.exe" --help 2>&1 | tr -d '\r' | grep -q "^usage: tavo-ota update" || fail "tavo-ota.exe --help prints no usage"
# --version prints the version the run report carries (both from the project's, tavo_version.h).
got=$("$WINE" "$here/$name/tavo-ota.exe" --version 2>&1 | tr -d '\r')
[ "$got" = "tavo-ota $version" ] || fail "tavo-ota.exe --version prints $got, not tavo-ota $version"
user=$WINEPREFIX/drive_c/users/$(id -un)
installed="$user/AppData/Local/Programs/SORNVAL TAVO OTA"
menu="$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/SORNVAL TAVO OTA"
(cd "$here" && "$WINE" msiexec /i "$name.msi" /qn) || fail "msiexec /i exits $?"
diff -r "$here/$name" "$installed" >"$here/msi.diff" 2>&1 || fail "the installed files differ from the zip's: $(cat "$here/msi.diff")"
for l in "SORNVAL TAVO OTA UPGRADE.lnk" "SORNVAL TAVO OTA TRAINING.lnk"; do [ -s "$menu/$l" ] || fail "no Start-menu entry $l"; done
(cd "$here" && "$WINE" msiexec /x "$name.msi" /qn) || fail "msiexec /x exits $?"
for d in "$installed" "$menu"; do [ ! -e "$d" ] || fail "the uninstall left $d"; done

if [ "$failures" -gt 0 ]; then echo "release-check: $failures failures"; exit 1; fi
echo "release-check: dist/$name.zip and .msi: signed, verified, versioned $version, $(printf '%s ' "${exes[@]}")each under 5 MB without test code; they start under Wine; the MSI installs per user and uninstalls; dist/$deb: its files, owner and times, tavo-ota stripped without test code or build folders, its README the README's Linux section"
