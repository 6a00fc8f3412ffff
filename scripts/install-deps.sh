#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config git
  googletest libgtest-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  libinih-dev
  fonts-liberation2 libfontconfig-dev
  clang libclang-rt-14-dev
  poppler-utils
  python3
  cups printer-driver-cups-pdf
  lintian
  xvfb
)
# The loopback server for network tests; its SYSDBA password is preseeded
# so the install never asks.
SERVER_PKGS=(firebird3.0-server)
: "${KOLVAR_FB_SYSDBA_PASSWORD:=masterkey}"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PKGS[@]}" "${SERVER_PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
echo "firebird3.0-server shared/firebird/sysdba_password/first_install password ${KOLVAR_FB_SYSDBA_PASSWORD}" | $SUDO debconf-set-selections
echo "firebird3.0-server shared/firebird/enabled boolean true" | $SUDO debconf-set-selections || true
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
