#!/usr/bin/env bash
# Installs the Debian packages that are missing. Safe to run again: packages
# already present are left alone.
#   install-deps.sh           what the build, the tests and the demo need
#   install-deps.sh --build   what building the program and its package needs
#                             (scripts/build-deps.list): no server, CUPS or Xvfb
set -euo pipefail
cd "$(dirname "$0")"

mapfile -t PKGS < <(grep -v '^\s*\(#\|$\)' build-deps.list)
SERVER_PKGS=()
if [ "${1:-}" != --build ]; then
  PKGS+=(
    googletest libgtest-dev
    firebird3.0-server-core firebird3.0-utils
    fonts-liberation2
    clang libclang-rt-14-dev
    poppler-utils
    python3
    cups printer-driver-cups-pdf
    xvfb
  )
  # The loopback server for network tests; its SYSDBA password is preseeded
  # so the install never asks.
  SERVER_PKGS=(firebird3.0-server)
fi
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
if [ ${#SERVER_PKGS[@]} -gt 0 ]; then
  echo "firebird3.0-server shared/firebird/sysdba_password/first_install password ${KOLVAR_FB_SYSDBA_PASSWORD}" | $SUDO debconf-set-selections
  echo "firebird3.0-server shared/firebird/enabled boolean true" | $SUDO debconf-set-selections || true
fi
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
