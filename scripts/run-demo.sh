#!/usr/bin/env bash
# The main job on a demo Fenlo installation: builds the program, lays out an
# installation (registry file, fenlo.ini, an embedded Firebird database with a few
# articles, 140 of them with a sale price of the practice's own that the Aesculaap
# list names) in DEMO_DIR (default: demo/ in the repository) and runs the update on
# it. The run prints the report of those articles on a cups-pdf queue of the demo's
# own (a CUPS scheduler is started when none runs), and the report lands as a PDF
# file in DEMO_DIR/cups/pdf.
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
"$BUILD_DIR/tools/fenlodb/make-fenlo-db" "$DEMO_DIR/data/fenlo.fdb" --articles 30 --deviating 140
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
eval "$(scripts/cups.sh start "$DEMO_DIR/cups")"
trap 'scripts/cups.sh stop "$DEMO_DIR/cups"' EXIT
PDF_DIR=${KOLVAR_TEST_PDF_DIR:-}
if [ -n "$PDF_DIR" ]; then mkdir -p "$PDF_DIR"; fi
marker=$DEMO_DIR/started
touch "$marker"

echo "run-demo: updating $DEMO_DIR/data/fenlo.fdb"
status=0
KOLVAR_REGISTRY="$DEMO_DIR/registry.reg" "$BUILD_DIR/app/artikelen-inlezen" || status=$?

if [ -n "$PDF_DIR" ]; then
  # CUPS prints after the program has handed over the job.
  for _ in $(seq 1 300); do
    [ -z "$(lpstat -o 2>/dev/null)" ] && break
    sleep 0.1
  done
  printed=$(find "$PDF_DIR" -maxdepth 1 -name '*.pdf' -newer "$marker" | head -1)
  if [ -n "$printed" ]; then
    echo "run-demo: the report of articles with a deviating price: $printed"
  else
    echo "run-demo: no report was printed"
  fi
fi

echo "run-demo: articles per source after the run (BRON, count, expired):"
isql-fb -q -user SYSDBA "$DEMO_DIR/data/fenlo.fdb" <<'SQL'
SELECT BRON, COUNT(*), SUM(IIF(VERVALLEN=1,1,0)) FROM ARTIKEL GROUP BY BRON;
SELECT COUNT(*) AS INKOOPREGELS FROM INKOOP;
SQL
exit $status
