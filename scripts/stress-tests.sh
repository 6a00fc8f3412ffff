#!/usr/bin/env bash
# Runs the tests that race the program (killed runs, identifiers drawn beside
# another workstation, network faults) many times in a row on a busy machine:
# CPU burners run beside them. Stops at the first failure. Needs a build
# (scripts/test.sh makes one); starts and stops the Firebird servers itself.
#   RUNS       times in a row (default 30)
#   BURNERS    busy loops beside the tests (default 2)
#   BUILD_DIR  build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
RUNS=${RUNS:-30}
BURNERS=${BURNERS:-2}
BUILD_DIR=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
# A missing server fails the network tests instead of skipping them.
export KOLVAR_TEST_REQUIRE=servers

burners=()
loops=()
cleanup() {
  for pid in "${loops[@]}" "${burners[@]}"; do
    pkill -TERM -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  scripts/firebird-servers.sh stop "$ROOT/$BUILD_DIR/fbservers-stress" || true
}
trap cleanup EXIT
trap 'exit 143' INT TERM
eval "$(scripts/firebird-servers.sh start "$ROOT/$BUILD_DIR/fbservers-stress")"
for _ in $(seq 1 "$BURNERS"); do
  (while :; do :; done) &
  burners+=($!)
done

B=$ROOT/$BUILD_DIR/tests
# The three groups run side by side, each its tests RUNS times in a row.
suites=(
  "$B/app/app_e2e_tests --gtest_filter=KilledRun.*:NetworkFaultProgram.*"
  "$B/db/kolvar_db_tests --gtest_filter=GetNewId*"
  "$B/app/app_window_tests --gtest_filter=NetworkFault.*:Reliability.Identifiers*"
)
loop() {
  local n=$1 suite=$2 log=$ROOT/$BUILD_DIR/stress-$1.log
  for run in $(seq 1 "$RUNS"); do
    # shellcheck disable=SC2086
    if ! $suite >"$log" 2>&1; then
      echo "stress: run $run failed: $suite (see $log)"
      grep -E "Failure|FAILED" "$log" | head -20
      return 1
    fi
    echo "stress: run $run of $RUNS passed: ${suite##*/}"
  done
}
for i in "${!suites[@]}"; do
  loop "$i" "${suites[$i]}" &
  loops+=($!)
done
failed=0
for pid in "${loops[@]}"; do wait "$pid" || failed=1; done
[ $failed = 0 ] && echo "stress: all $RUNS runs passed"
exit $failed
