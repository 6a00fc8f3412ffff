#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a folder of their own and runs each
# for a bounded time.
#   FUZZ_SECONDS   run time per target (default 120)
#   FUZZ_BUILD     build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
SECONDS_EACH=${FUZZ_SECONDS:-120}
BUILD=${FUZZ_BUILD:-build-fuzz}

cmake -S tools/fuzz -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$BUILD" -j2

WORK=$ROOT/$BUILD/run
mkdir -p "$WORK/corpus-stored" "$WORK/corpus-pdm" "$WORK/crashes"
cp resources/model/fenlo.datamodel "$WORK/corpus-stored/fenlo.datamodel"
# Seeds: the carried design file and a few of its leading pieces; the first byte
# of a design-file input selects UpdateModel.
cp tools/fuzz/seeds/*.pdm "$WORK/corpus-pdm/"
for n in 200 3862; do
  { printf '\001'; head -n "$n" resources/model/fenlo.pdm; } > "$WORK/corpus-pdm/fenlo-$n.pdm"
done

status=0
run() {
  local target=$1 corpus=$2; shift 2
  echo "== $target, ${SECONDS_EACH}s"
  if ! (cd "$WORK/crashes" && TMPDIR=$WORK "$ROOT/$BUILD/$target" "$corpus" \
        -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$@" \
        2>"$WORK/$target.log"); then
    status=1
    echo "$target: FAILED, see $WORK/$target.log and $WORK/crashes"
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb|cov: .*corp" "$WORK/$target.log" | tail -3
}
run fuzz_stored_model "$WORK/corpus-stored" -max_len=100000
run fuzz_pdm "$WORK/corpus-pdm" -dict="$ROOT/tools/fuzz/pdm.dict" -max_len=65536
exit $status
