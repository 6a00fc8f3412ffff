#!/usr/bin/env bash
# Builds the Debian package, installs it with apt, runs the installed program on a
# demo Fenlo installation (embedded database, offscreen) and compares the rows it
# leaves with those of the program of the build folder on the same installation;
# then removes the package again. Needs root (or sudo) for apt.
#   BUILD_DIR   build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
APT=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq)

deb=$(bash scripts/build-deb.sh | tail -1)
cmake --build "$BUILD_DIR" -j"$(nproc)" --target make-fenlo-db >/dev/null
WORK=$(mktemp -d)
installed=0
cleanup() {
  if [ $installed = 1 ]; then "${APT[@]}" remove artikelen-inlezen >/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

echo "package-test: installing $deb"
"${APT[@]}" install "$deb" >/dev/null
installed=1
[ -x /usr/bin/artikelen-inlezen ] || { echo "package-test: /usr/bin/artikelen-inlezen missing"; exit 1; }
/usr/bin/artikelen-inlezen --version
man -w artikelen-inlezen >/dev/null
test -f /usr/share/applications/artikelen-inlezen.desktop

# The same demo installation twice: one for the installed program, one for the built one.
demo() {
  local dir=$1
  mkdir -p "$dir/fenlo" "$dir/data" "$dir/state"
  "$BUILD_DIR/tools/fenlodb/make-fenlo-db" "$dir/data/fenlo.fdb" --articles 30 >/dev/null
  printf '[Settings]\r\nHostName=localhost\r\nDbPath=%s\r\nHostType=htLocal\r\nServerType=stUnix\r\n' \
    "$dir/data" > "$dir/fenlo/fenlo.ini"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\r\n"ApplicatieDirectory"="%s"\r\n' \
    "$dir/fenlo" > "$dir/registry.reg"
}
run() {
  local dir=$1 program=$2 status=0
  QT_QPA_PLATFORM=offscreen KOLVAR_REGISTRY="$dir/registry.reg" XDG_STATE_HOME="$dir/state" \
    timeout 900 "$program" > "$dir/out" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    echo "package-test: $program exited with $status"; cat "$dir/out"; exit 1
  fi
}
rows() {
  isql-fb -q -user SYSDBA "$1/data/fenlo.fdb" <<'SQL'
SELECT BRON, COUNT(*), SUM(IIF(VERVALLEN=1,1,0)), SUM(IIF(GEMUTEERDOP IS NOT NULL,1,0)) FROM ARTIKEL GROUP BY BRON;
SELECT COUNT(*) FROM INKOOP;
SELECT NAAM FROM ADRESBOEK ORDER BY NAAM;
SQL
}
demo "$WORK/installed"
demo "$WORK/built"
run "$WORK/installed" /usr/bin/artikelen-inlezen
run "$WORK/built" "$ROOT/$BUILD_DIR/app/artikelen-inlezen"
cat "$WORK/installed/out"
rows "$WORK/installed" > "$WORK/installed.rows"
rows "$WORK/built" > "$WORK/built.rows"
if ! diff "$WORK/built.rows" "$WORK/installed.rows"; then
  echo "package-test: the installed program left other rows than the built one"; exit 1
fi
# A run really happened: thousands of articles of each source.
awk '$1 ~ /^[136]$/ && $2 > 1000 { n++ } END { exit n == 3 ? 0 : 1 }' "$WORK/installed.rows" || {
  echo "package-test: too few articles:"; cat "$WORK/installed.rows"; exit 1; }
ls "$WORK/installed/state/kolvar/"artikelen-inlezen-*.log >/dev/null

"${APT[@]}" remove artikelen-inlezen >/dev/null
installed=0
if [ -e /usr/bin/artikelen-inlezen ]; then echo "package-test: still installed after removal"; exit 1; fi
echo "package-test: installed, ran and removed $(basename "$deb")"
