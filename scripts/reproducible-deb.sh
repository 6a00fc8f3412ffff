#!/usr/bin/env bash
# Builds the Debian package of this commit twice, in the usual package folder and
# in a fresh one, and compares the two: the same commit must give the same bytes.
# Prints both checksums; exits 1 when they differ (diffoscope, when installed,
# shows where).
#   DEB_BUILD_DIR   the first build folder (default: build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
first=$(bash scripts/build-deb.sh | tail -1)
again=$(mktemp -d "$PWD/build-deb-again.XXXXXX")
trap 'rm -rf "$again"' EXIT
second=$(DEB_BUILD_DIR=$again bash scripts/build-deb.sh | tail -1)
sha256sum "$first" "$second"
if ! cmp -s "$first" "$second"; then
  echo "reproducible-deb: two builds of one commit differ" >&2
  if command -v diffoscope >/dev/null; then diffoscope "$first" "$second" >&2 || true; fi
  exit 1
fi
echo "reproducible-deb: two builds, the same package"
