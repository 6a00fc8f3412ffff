#!/usr/bin/env bash
# The main job on a demo Fenlo installation: builds the program, lays out an
# installation (registry file, fenlo.ini, an embedded Firebird database with a few
# articles) in DEMO_DIR (default: demo/ in the repository) and runs the update on it.
# Without a display the window runs on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
DEMO_DIR=${DEMO_DIR:-$ROOT/demo}

bash scripts/install-deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)" --target artikelen-inlezen make-fenlo-db

rm -rf "$DEMO_DIR"
mkdir -p "$DEMO_DIR/fenlo" "$DEMO_DIR/data"
"$BUILD_DIR/tools/fenlodb/make-fenlo-db" "$DEMO_DIR/data/fenlo.fdb" --articles 30
printf '[Settings]\r\nHostName=localhost\r\nDbPath=%s\r\nHostType=htLocal\r\nServerType=stUnix\r\n' \
  "$DEMO_DIR/data" > "$DEMO_DIR/fenlo/fenlo.ini"
printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\r\n"ApplicatieDirectory"="%s"\r\n' \
  "$DEMO_DIR/fenlo" > "$DEMO_DIR/registry.reg"

if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=/tmp/runtime-$(id -u)
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
echo "run-demo: updating $DEMO_DIR/data/fenlo.fdb"
KOLVAR_REGISTRY="$DEMO_DIR/registry.reg" "$BUILD_DIR/app/artikelen-inlezen"
status=$?

echo "run-demo: articles per source after the run (BRON, count, expired):"
isql-fb -q -user SYSDBA "$DEMO_DIR/data/fenlo.fdb" <<'SQL'
SELECT BRON, COUNT(*), SUM(IIF(VERVALLEN=1,1,0)) FROM ARTIKEL GROUP BY BRON;
SELECT COUNT(*) AS INKOOPREGELS FROM INKOOP;
SQL
exit $status
