#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (once; later runs find it there).
# BlueZ's guest (scripts/bluez-guest.sh) takes its kernel from linux-image-amd64 and builds its
# root with mmdebstrap; tavo-ota's BlueZ platform links sdbus-c++ (found through its CMake
# package, which needs nothing else; its pkg-config file would need libsystemd-dev).
set -euo pipefail
pkgs=(cmake ninja-build g++ libgtest-dev libgmock-dev googletest libbenchmark-dev
      g++-mingw-w64-x86-64-posix wine64 xvfb xauth xdotool imagemagick zbar-tools fonts-wine
      coreutils time openssl python3 clang-format clang-16 libclang-rt-16-dev libstb-dev fonts-dejavu-core librsvg2-bin
      osslsigncode unzip msitools wixl chromium python3-jsonschema jq
      libsdbus-c++-dev dbus-daemon dpkg-dev qemu-system-x86 mmdebstrap cpio linux-image-amd64 kmod binutils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
