#!/usr/bin/env bash
# Builds the benchmarks and runs them: the database layer (bench_db) and the
# import phase of a complete run (bench_run), embedded and, when Firebird servers
# can be started on loopback, over the network, the complete run with and without
# its change list (time and peak memory), and composing and printing a long
# report (bench_report). Each prints its figures as
# ratios to a baseline measured in the same run.
#   BUILD_DIR  build folder (default: build-bench)
#   ROUNDS     rounds of bench_run (default: 3)
#   COMPARE    another build of artikelen-inlezen, measured beside this one in
#              bench_run's whole-program table (for figures before and after a change)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build-bench}
ROUNDS=${ROUNDS:-3}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j2 --target bench_db bench_run bench_report

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

if [ -x scripts/firebird-servers.sh ]; then
  eval "$(scripts/firebird-servers.sh start "$ROOT/$BUILD_DIR/fbservers")"
  trap 'scripts/firebird-servers.sh stop "$ROOT/$BUILD_DIR/fbservers"' EXIT
fi

echo "== database layer"
"$BUILD_DIR/bench/db/bench_db"
echo
echo "== the whole program and the import phase of a run"
"$BUILD_DIR/bench/run/bench_run" "$ROUNDS" ${COMPARE:+--compare "$COMPARE"}
echo
echo "== report: composing and printing"
"$BUILD_DIR/bench/report/bench_report" "$ROUNDS"
