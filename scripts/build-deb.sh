#!/usr/bin/env bash
# Builds the Debian package artikelen-inlezen_<version>_amd64.deb with Debian's
# hardening flags in a build folder of its own and checks it with lintian;
# prints the package's path last. Needs only the build's packages
# (scripts/build-deps.list). The version comes from cmake/BuildVersion.cmake; two
# builds of one commit give the same package.
#   DEB_BUILD_DIR   build folder (default: build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
DEB_BUILD_DIR=${DEB_BUILD_DIR:-build-deb}
mkdir -p "$DEB_BUILD_DIR"
DEB_BUILD_DIR=$(cd "$DEB_BUILD_DIR" && pwd)

bash scripts/install-deps.sh --build >&2
# Files dated at the commit, not at the build.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH
# Fortify, stack protector, relro and bind-now, PIE; the source and build folders
# left out of the binary, so another checkout or folder builds the same bytes.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS -ffile-prefix-map=$DEB_BUILD_DIR=build"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$DEB_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$CXXFLAGS" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" \
  -DKOLVAR_BUILD_TESTS=OFF >&2
cmake --build "$DEB_BUILD_DIR" -j"$(nproc)" --target artikelen-inlezen artikelen_inlezen_docs >&2
rm -f "$DEB_BUILD_DIR"/artikelen-inlezen_*.deb
(cd "$DEB_BUILD_DIR" && cpack -G DEB >&2)
debs=("$DEB_BUILD_DIR"/artikelen-inlezen_*_"$(dpkg --print-architecture)".deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "build-deb: no package was made" >&2; exit 1; }
deb=${debs[0]}
# Errors fail the build, and so do the hardening tags; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$DEB_BUILD_DIR/lintian.txt" >&2
if grep -q 'hardening-' "$DEB_BUILD_DIR/lintian.txt"; then
  echo "build-deb: lintian finds the binary not hardened" >&2; exit 1
fi
echo "$deb"
