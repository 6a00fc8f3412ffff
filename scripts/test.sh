#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests.
# Exits non-zero on any failure.
#   BUILD_DIR   build folder (default: build)
#   KOLVAR_SANITIZE=1  build and test with AddressSanitizer/UBSan (folder build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/install-deps.sh

SAN=OFF
DEFAULT_DIR=build
if [ "${KOLVAR_SANITIZE:-0}" = 1 ]; then SAN=ON; DEFAULT_DIR=build-asan; fi
BUILD_DIR=${BUILD_DIR:-$DEFAULT_DIR}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVAR_SANITIZE=$SAN
cmake --build "$BUILD_DIR" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen

# Network-path tests need Firebird servers on loopback, printing tests a CUPS
# scheduler with the cups-pdf queue as the default; started here, stopped by pid.
cleanup() {
  if [ -x scripts/firebird-servers.sh ]; then
    scripts/firebird-servers.sh stop "$ROOT/$BUILD_DIR/fbservers" || true
  fi
  scripts/cups.sh stop "$ROOT/$BUILD_DIR/cups" || true
}
trap cleanup EXIT
if [ -x scripts/firebird-servers.sh ]; then
  eval "$(scripts/firebird-servers.sh start "$ROOT/$BUILD_DIR/fbservers")"
fi
eval "$(scripts/cups.sh start "$ROOT/$BUILD_DIR/cups")"

ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)"

# The Debian package: built, checked with lintian, installed with apt, run on a
# demo installation and removed again (apt needs root or sudo).
if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
  BUILD_DIR=$BUILD_DIR bash scripts/package-test.sh
else
  echo "test: package test skipped (apt needs root or sudo)"
fi
