#!/usr/bin/env bash
# The release: the Windows programs built for shipping (Release, no tests, stripped, the same bytes
# from the same commit in any folder), signed, and packed with the operator's guide and the
# licence notices into dist/:
#   dist/sornval-tavo-ota-VERSION-win64.zip   SORNVAL_OTA.exe, SORNVAL_OTA_TRAINING.exe and its
#                                             sample BIN, tavo-ota.exe, README_RU.txt, LICENSES/
#   dist/sornval-tavo-ota-VERSION-win64.msi   the same files installed for the current user, with
#                                             Start-menu entries
#   dist/tavo-ota_VERSION_amd64.deb           tavo-ota for Linux benches (BlueZ), with the
#                                             README's Linux section
#   dist/SHA256SUMS                           the zip, the MSI, each exe (paths as unpacked), the .deb
#
#   bash scripts/release.sh                        build, sign, pack
#   bash scripts/release.sh --check-reproducible   then build the commit again in a fresh clone in
#                                                  another folder and compare the exes, unsigned
#
# Signing (osslsigncode, Authenticode, SHA-256):
#   TAVO_SIGN_PFX=cert.pfx [TAVO_SIGN_PASS=...]   the certificate to sign with
#   TAVO_SIGN_TIMESTAMP=http://...                an RFC 3161 timestamp server (optional)
#   TAVO_SIGN_TSA_CA=tsa-ca.pem                   its root (default: the system's CA bundle)
#   TAVO_SIGN_CA=ca.pem                           the root to verify the signatures against
#                                                 (default: the system's CA bundle)
# Without TAVO_SIGN_PFX a throwaway self-signed test certificate is made in the build folder, so
# that the signing path always runs; such a zip is for tests, not for operators.
# The deployment's links (TAVO_HELP_URL, TAVO_SUPPORT_MAIL, TAVO_PAIRING_URL) are taken from the
# environment, as src/app/CMakeLists.txt describes.
set -euo pipefail
cd "$(dirname "$0")/.."

check_repro=no
case "${1:-}" in
  "") ;;
  --check-reproducible) check_repro=yes ;;
  *) echo "usage: bash scripts/release.sh [--check-reproducible]" >&2; exit 2 ;;
esac

bash scripts/deps.sh
say() { echo "release: $*"; }

# Reproducible means: from the commit alone. Its time stands for the build's time (GCC's
# __DATE__, the zip's time stamps); the locale, time zone and umask of this shell play no part.
commit=$(git rev-parse HEAD)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export LC_ALL=C TZ=UTC
umask 022
dirty=$(git status --porcelain --untracked-files=no)
[ -z "$dirty" ] || say "WARNING: uncommitted changes: this is not a build of commit ${commit:0:12} alone"

build=build/release
mkdir -p "$build"
cmake --preset windows-release \
  -DTAVO_HELP_URL="${TAVO_HELP_URL:-}" -DTAVO_SUPPORT_MAIL="${TAVO_SUPPORT_MAIL:-}" \
  -DTAVO_PAIRING_URL="${TAVO_PAIRING_URL:-}" >"$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; exit 1; }
grep -q "CMake Warning" "$build/configure.log" && sed -n '/CMake Warning/,/^$/p' "$build/configure.log"
cmake --build --preset windows-release -j "$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { say "no project version in $build/CMakeCache.txt"; exit 1; }
name=sornval-tavo-ota-$version-win64
exes=(SORNVAL_OTA.exe SORNVAL_OTA_TRAINING.exe tavo-ota.exe)

# The exes as the linker left them: what the reproducibility check compares.
rm -rf "$build/unsigned" "$build/package"
mkdir -p "$build/unsigned" "$build/package/$name/LICENSES"
for exe in "${exes[@]}"; do cp "$build/src/win/$exe" "$build/unsigned/"; done

# The certificate. A PFX and its password reach osslsigncode and openssl through a file only
# this user can read, never on a command line.
signing=$build/signing
rm -rf "$signing"
mkdir -m 700 "$signing"
trap 'rm -f "$signing/pass"' EXIT
if [ -n "${TAVO_SIGN_PFX:-}" ]; then
  pfx=$TAVO_SIGN_PFX
  printf '%s' "${TAVO_SIGN_PASS:-}" >"$signing/pass"
  ca=${TAVO_SIGN_CA:-/etc/ssl/certs/ca-certificates.crt}
  say "signing with $pfx"
else
  pfx=$signing/test.pfx
  openssl rand -hex 24 >"$signing/pass"
  openssl req -x509 -newkey rsa:3072 -sha256 -days 30 -nodes -keyout "$signing/test.key" \
    -out "$signing/test-cert.pem" -subj "/CN=SORNVAL TAVO OTA test signing - NOT TRUSTED" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
  openssl pkcs12 -export -inkey "$signing/test.key" -in "$signing/test-cert.pem" -out "$pfx" \
    -passout "file:$signing/pass"
  rm -f "$signing/test.key"
  ca=$signing/test-cert.pem
  say "TAVO_SIGN_PFX not set: signing with a throwaway self-signed TEST certificate ($ca)."
  say "Windows does not trust it: this zip is for tests, not for operators."
fi
# A PFX without a password is read with an empty one (neither tool reads one from an empty file).
passin=(-passin "file:$signing/pass")
readpass=(-readpass "$signing/pass")
[ -s "$signing/pass" ] || { passin=(-passin pass:); readpass=(); }
# The signer's certificate, public: osslsigncode verify holds each signature against its hash.
openssl pkcs12 -in "$pfx" "${passin[@]}" -clcerts -nokeys | openssl x509 -out "$signing/signer.pem" \
  || { say "cannot read the certificate of $pfx (is TAVO_SIGN_PASS its password?)"; exit 1; }
leaf=$(openssl x509 -in "$signing/signer.pem" -outform DER | sha256sum | cut -d' ' -f1)

sign=(osslsigncode sign -pkcs12 "$pfx" "${readpass[@]}" -h sha256 -n "SORNVAL TAVO OTA UPGRADE")
[ -z "${TAVO_HELP_URL:-}" ] || sign+=(-i "$TAVO_HELP_URL")
[ -z "${TAVO_SIGN_TIMESTAMP:-}" ] || sign+=(-ts "$TAVO_SIGN_TIMESTAMP")
verify=(osslsigncode verify -CAfile "$ca" -require-leaf-hash "sha256:$leaf")
[ -z "${TAVO_SIGN_TIMESTAMP:-}" ] || verify+=(-TSA-CAfile "${TAVO_SIGN_TSA_CA:-/etc/ssl/certs/ca-certificates.crt}")
signed() {  # signed IN OUT: sign, then verify against the certificate used
  "${sign[@]}" -in "$1" -out "$2" >"$signing/sign.log" 2>&1 || { cat "$signing/sign.log"; exit 1; }
  "${verify[@]}" -in "$2" >"$signing/verify.log" 2>&1 || { cat "$signing/verify.log"; exit 1; }
  # osslsigncode verify succeeds over a timestamp it could not verify; a release asked for one.
  [ -z "${TAVO_SIGN_TIMESTAMP:-}" ] || grep -q "^Timestamp Server Signature verification: ok" "$signing/verify.log" \
    || { sed -n '/^Timestamp/,/^Timestamp Server/p' "$signing/verify.log"; say "the timestamp of $(basename "$2") does not verify"; exit 1; }
  say "signed and verified: $(basename "$2")"
}
for exe in "${exes[@]}"; do signed "$build/unsigned/$exe" "$build/package/$name/$exe"; done

# The sample BIN beside the training program (its open dialog starts there), the guide and the
# licence notices; text files with CRLF for Notepad, the Russian one with a BOM so that every
# Notepad reads it as UTF-8.
pkg=$build/package/$name
cp "$build/src/win/TAVO_TRAINING_SAMPLE.bin" "$pkg/"
crlf() { sed 's/\r$//; s/$/\r/' "$1"; }
{ printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/" docs/release/README_RU.txt | crlf /dev/stdin; } >"$pkg/README_RU.txt"
doc=/usr/share/doc
{
  cat docs/release/LICENSES.txt
  dpkg-query -W -f '  ${Package} ${Version}\n' fonts-dejavu-core libstb-dev \
    gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev base-files
} | crlf /dev/stdin >"$pkg/LICENSES/README.txt"
crlf src/render/fonts/LICENSE.txt >"$pkg/LICENSES/DejaVu-fonts.txt"
crlf $doc/libstb-dev/copyright >"$pkg/LICENSES/stb.txt"
crlf $doc/gcc-mingw-w64-x86-64-posix-runtime/copyright >"$pkg/LICENSES/GCC-runtime.txt"
crlf /usr/share/common-licenses/GPL-3 >"$pkg/LICENSES/GPL-3.txt"
crlf $doc/mingw-w64-x86-64-dev/copyright >"$pkg/LICENSES/mingw-w64.txt"

rm -rf dist
mkdir dist
python3 scripts/release_zip.py "dist/$name.zip" "$pkg"

# The installer (scripts/release.wxs): the same files for the current user, with Start-menu
# entries. A version's product code is derived from the version, so that each version is a new
# product that replaces the one before (the upgrade code stays).
product=$(python3 -c 'import sys, uuid
print(str(uuid.uuid5(uuid.UUID("AB9CA0C8-4ADC-4C73-A6C8-B3CC169BE437"), "product " + sys.argv[1])).upper())' "$version")
wixl -a x64 -D Version="$version" -D ProductCode="$product" -D Files="$pkg" \
  -o "$build/$name.msi" scripts/release.wxs >"$build/wixl.log" 2>&1 || { cat "$build/wixl.log"; exit 1; }
rm -f "dist/$name.msi"
signed "$build/$name.msi" "dist/$name.msi"
rm -f "$signing/pass"
[ -n "${TAVO_SIGN_PFX:-}" ] || rm -f "$pfx"

# tavo-ota for Linux (amd64) as a Debian package: the program of the preset linux-release (no
# tests, stripped, no folder names) and the README's Linux section; owner root, every time stamp
# the commit's, one compression thread, so that the same commit gives the same bytes.
lbuild=build/release-linux
cmake --preset linux-release >"$lbuild.configure.log" 2>&1 || { cat "$lbuild.configure.log"; exit 1; }
cmake --build --preset linux-release -j "$(nproc)"
deb=tavo-ota_${version}_amd64
droot=$lbuild/deb/$deb
rm -rf "$lbuild/deb"
mkdir -p "$droot/DEBIAN" "$droot/usr/bin" "$droot/usr/share/doc/tavo-ota"
install -m 0755 "$lbuild/tools/tavo-ota" "$droot/usr/bin/tavo-ota"
sed -n '/^<!-- linux-section -->$/,/^<!-- \/linux-section -->$/p' README.md | sed '1d;$d' \
  | sed "1i tavo-ota $version on a Linux bench (BlueZ)\n" >"$droot/usr/share/doc/tavo-ota/README.Linux"
{
  echo "tavo-ota $version embeds the DejaVu fonts (the barcodes' captions) and stb_truetype:"
  echo
  cat src/render/fonts/LICENSE.txt
  echo
  cat $doc/libstb-dev/copyright
} >"$droot/usr/share/doc/tavo-ota/copyright"
# The libraries the program links, with the versions their symbols need (dpkg-shlibdeps reads a
# package's control file from debian/).
mkdir -p "$lbuild/deb/shlibs/debian"
printf 'Source: tavo-ota\n\nPackage: tavo-ota\nArchitecture: amd64\n' >"$lbuild/deb/shlibs/debian/control"
libs=$(top=$PWD; cd "$lbuild/deb/shlibs" && dpkg-shlibdeps -O "$top/$droot/usr/bin/tavo-ota" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$libs" ] || { say "dpkg-shlibdeps found no libraries for tavo-ota"; exit 1; }
rm -rf "$lbuild/deb/shlibs"
cat >"$droot/DEBIAN/control" <<CONTROL
Package: tavo-ota
Version: $version
Architecture: amd64
Maintainer: SORNVAL <${TAVO_SUPPORT_MAIL:-support@sornval.invalid}>
Installed-Size: $(du -sk --apparent-size "$droot/usr" | cut -f1)
Depends: bluez (>= 5.66), $libs
Section: utils
Priority: optional
Description: firmware update of the SORNVAL TAVO scanner's BLE module (BlueZ)
 tavo-ota updates the firmware of the Bluetooth LE module inside a SORNVAL
 TAVO handheld barcode scanner over the air, one scanner or a station of
 several, through BlueZ: the BLE search, the module's OTA service over GATT,
 resumption of a lost link and JSON run reports.
CONTROL
find "$droot" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$droot" "dist/$deb.deb" >/dev/null
(
  cd dist
  sha256sum "$name.zip" "$name.msi" "$deb.deb"
  cd ../$build/package
  for exe in "${exes[@]}"; do sha256sum "$name/$exe"; done
) >dist/SHA256SUMS
# What this release was made from, for scripts/release-check.sh.
printf 'commit=%s\nSOURCE_DATE_EPOCH=%s\nversion=%s\n' "$commit" "$SOURCE_DATE_EPOCH" "$version" >"$build/release.env"
say "version $version, commit ${commit:0:12}, SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH"
for exe in "${exes[@]}"; do say "$(stat -c %s "$pkg/$exe") bytes  $exe"; done
say "$(stat -c %s "dist/$deb.deb") bytes  $deb.deb"
say "dist/$name.zip, dist/$name.msi, dist/$deb.deb and dist/SHA256SUMS"

[ "$check_repro" = yes ] || exit 0

# Reproducibility: the committed tree cloned into another, longer folder, released there, and each
# exe compared with this one's, unsigned (a signature carries its signing time and certificate).
[ -z "$dirty" ] || { say "--check-reproducible compares builds of the commit: commit the changes first"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tavo-reproducible.XXXXXX")
other=$work/another-machine/service-bench/firmware-tools/sornval-tavo-ota-upgrade
git clone -q . "$other"
git -C "$other" checkout -q "$commit"
say "building $commit again in $other"
(cd "$other" && bash scripts/release.sh) >"$work/release.log" 2>&1 \
  || { tail -30 "$work/release.log"; say "the release in $other failed (kept in $work)"; exit 1; }
differ=0
for exe in "${exes[@]}"; do
  osslsigncode remove-signature -in "$pkg/$exe" -out "$work/here-$exe" >/dev/null
  osslsigncode remove-signature -in "$other/$build/package/$name/$exe" -out "$work/there-$exe" >/dev/null
  for pair in "$build/unsigned/$exe $other/$build/unsigned/$exe" "$work/here-$exe $work/there-$exe"; do
    # shellcheck disable=SC2086
    cmp $pair || differ=1
  done
done
for f in TAVO_TRAINING_SAMPLE.bin README_RU.txt LICENSES/README.txt; do
  cmp "$pkg/$f" "$other/$build/package/$name/$f" || differ=1
done
cmp "$lbuild/tools/tavo-ota" "$other/$lbuild/tools/tavo-ota" || differ=1
cmp "dist/$deb.deb" "$other/dist/$deb.deb" || differ=1
[ "$differ" = 0 ] || { say "NOT reproducible: the builds in $PWD and $other differ (kept in $work)"; exit 1; }
say "reproducible: the exes built in $PWD and in $other are byte-identical before signing, and so are the .debs"
rm -rf "$work"
