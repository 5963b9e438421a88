# Sourced by the tests that install the world's components: a Wine prefix of the test's own inside
# the build folder (the other Windows tests share $TAVO_BUILD/wineprefix and expect the Bluetooth
# classes to be missing), made on first use and reused, with a Wine server for this script that
# ends with it.
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-env.sh"

# own_prefix NAME: $TAVO_BUILD/NAME as WINEPREFIX, its server up until the script exits.
own_prefix() {
  export WINEPREFIX="$TAVO_BUILD/$1"
  # Nothing of the server's may hold the test's output open, or ctest waits for it.
  wine_up >/dev/null 2>&1 </dev/null
  trap wine_down EXIT
}
