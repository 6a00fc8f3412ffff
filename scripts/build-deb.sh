#!/usr/bin/env bash
# Builds the Debian package artikelen-inlezen_<version>_amd64.deb in the build
# folder and checks it with lintian; prints the package's path last.
#   BUILD_DIR   build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}

bash scripts/install-deps.sh >&2
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build "$BUILD_DIR" -j"$(nproc)" --target artikelen-inlezen artikelen_inlezen_docs >&2
(cd "$BUILD_DIR" && cpack -G DEB >&2)
version=$(sed -n 's/^project(ArtikelenInlezen VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)
deb=$PWD/$BUILD_DIR/artikelen-inlezen_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "build-deb: $deb was not made" >&2; exit 1; }
# Errors fail the build; warnings are shown.
lintian --fail-on error "$deb" >&2
echo "$deb"
