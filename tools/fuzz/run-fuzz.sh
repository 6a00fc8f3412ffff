#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in a folder of their own and runs each
# for a bounded time. The import target runs once per supplier list. Closes with
# each run's executions and executions per second.
#   FUZZ_SECONDS   run time per target and per list (default 120)
#   FUZZ_BUILD     build folder (default build-fuzz)
#   FUZZ_TARGETS   which to run (default "stored pdm lists imports")
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
SECONDS_EACH=${FUZZ_SECONDS:-120}
BUILD=${FUZZ_BUILD:-build-fuzz}
TARGETS=${FUZZ_TARGETS:-stored pdm lists imports}

# The whole program with clang, ASan and UBSan; the fuzz targets add libFuzzer.
if [ -f "$BUILD/CMakeCache.txt" ] && ! grep -q "^CMAKE_HOME_DIRECTORY:INTERNAL=$ROOT\$" "$BUILD/CMakeCache.txt"; then
  rm -rf "$BUILD" # an older layout configured from tools/fuzz alone
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DKOLVAR_FUZZ=ON -DKOLVAR_SANITIZE=ON -DKOLVAR_BUILD_TESTS=OFF >/dev/null
want() { [[ " $TARGETS " == *" $1 "* ]]; }
build=()
want stored && build+=(fuzz_stored_model)
want pdm && build+=(fuzz_pdm)
want lists && build+=(fuzz_list_files)
want imports && build+=(fuzz_imports)
cmake --build "$BUILD" -j2 --target "${build[@]}"

WORK=$ROOT/$BUILD/run
mkdir -p "$WORK/crashes"
export LSAN_OPTIONS="suppressions=$ROOT/tools/fuzz/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

# count lines of a file from line from on, as many whole ones as fit in 3,500 bytes.
slice() {
  LC_ALL=C awk -v from="$2" -v count="$3" -v max=3500 \
    'NR >= from && NR < from + count { n += length($0) + 1; if (n > max) exit; print }' "$1"
}

# The first count lines after a Covetrus header, under a header whose line count
# and total (of the prices in field price) agree with them: a file the checks let
# through.
covetrus_head() {
  LC_ALL=C awk -F'|' -v count="$2" -v price="$3" '
    NR == 1 { n = split($0, header, "|"); next }
    NR <= count + 1 { lines[++k] = $0; total += $price }
    END {
      header[6] = sprintf("%.2f", total)
      header[8] = sprintf("%09d", k)
      line = header[1]
      for (i = 2; i <= n; i++) line = line "|" header[i]
      print line
      for (i = 1; i <= k; i++) print lines[i]
    }' "$1"
}

status=0
summary=()
run() {
  local name=$1 target=$2 corpus=$3; shift 3
  echo "== $name, ${SECONDS_EACH}s"
  if ! (cd "$WORK/crashes" && TMPDIR=$WORK "$ROOT/$BUILD/tools/fuzz/$target" "$corpus" \
        -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 "$@" \
        2>"$WORK/$name.log"); then
    status=1
    echo "$name: FAILED, see $WORK/$name.log and $WORK/crashes"
    grep -E "^FINDING|ERROR: (Address|Leak|libFuzzer)|runtime error" "$WORK/$name.log" | head -5 || true
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb|cov: .*corp|^checks passed" \
    "$WORK/$name.log" | tail -4
  local units persec
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$WORK/$name.log" | tail -1)
  persec=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$WORK/$name.log" | tail -1)
  summary+=("$(printf '%-24s %10s runs in %ss, %s exec/s' "$name" "${units:-?}" "$SECONDS_EACH" "${persec:-?}")")
}

if want stored; then
  mkdir -p "$WORK/corpus-stored"
  cp resources/model/fenlo.datamodel "$WORK/corpus-stored/fenlo.datamodel"
  run fuzz_stored_model fuzz_stored_model "$WORK/corpus-stored" -max_len=100000
fi
if want pdm; then
  # Seeds: the carried design file and a few of its leading pieces; the first byte
  # of a design-file input selects UpdateModel.
  mkdir -p "$WORK/corpus-pdm"
  cp tools/fuzz/seeds/*.pdm "$WORK/corpus-pdm/"
  for n in 200 3862; do
    { printf '\001'; head -n "$n" resources/model/fenlo.pdm; } > "$WORK/corpus-pdm/fenlo-$n.pdm"
  done
  run fuzz_pdm fuzz_pdm "$WORK/corpus-pdm" -dict="$ROOT/tools/fuzz/pdm.dict" -max_len=65536
fi
if want lists; then
  # Seeds of a few KB, so that many inputs run a second: the built-in lists' first
  # lines and a slice from their middle (the Covetrus header before it), cut at a
  # line end, and the test folders' files (Windows-1252, byte-order mark, LF,
  # truncated, wrong list, broken header, binary, empty).
  corpus=$WORK/corpus-lists
  mkdir -p "$corpus"
  for list in aesc nlpharma auvprijs auvstaffel; do
    file=resources/lists/$list.txt
    middle=$(($(wc -l < "$file") / 2))
    slice "$file" 1 20 > "$corpus/$list-head-20.txt"
    slice "$file" 1 40 > "$corpus/$list-head-40.txt"
    {
      case $list in auv*) head -n 1 "$file" ;; esac
      slice "$file" "$middle" 30
    } > "$corpus/$list-middle.txt"
  done
  for f in tests/app/lists/*/*; do
    cp "$f" "$corpus/$(basename "$(dirname "$f")")-$(basename "$f")"
  done
  # A run allocates well under 1 MB: a use after free still shows within it, and
  # freed memory comes back while its pages are still mapped (ASan's 256 MB made
  # a page fault of every few allocations).
  ASAN_OPTIONS=quarantine_size_mb=16 run fuzz_list_files fuzz_list_files "$corpus" \
    -dict="$ROOT/tools/fuzz/imports.dict" -max_len=4096
fi
if want imports; then
  # One run per list; seeds are the list's first lines, for Covetrus also under a
  # header that agrees with them (so that some inputs pass the checks), and
  # hand-made edge cases.
  stage=0
  for list in aesc nlpharma auvprijs auvstaffel; do
    corpus=$WORK/corpus-$list
    mkdir -p "$corpus"
    cp tools/fuzz/seeds/imports/$list-*.txt "$corpus/"
    for n in 1 3 20; do
      { printf "\\$(printf '%03o' $stage)"; head -n "$n" resources/lists/$list.txt; } > "$corpus/$list-head-$n.txt"
    done
    case $list in
      auvprijs) price=5 ;;
      auvstaffel) price=3 ;;
      *) price= ;;
    esac
    if [ -n "$price" ]; then
      { printf "\\$(printf '%03o' $stage)"; covetrus_head resources/lists/$list.txt 20 $price; } \
        > "$corpus/$list-header-20.txt"
    fi
    # The leak checker's tracer reads garbage for the dynamic TLS of the threads of
    # Firebird's engine plugin (clang 14's runtime, glibc 2.36) and crashes; without
    # following __tls_get_addr it leaves that TLS out and checks the rest.
    ASAN_OPTIONS=intercept_tls_get_addr=0 KOLVAR_FUZZ_STAGE=$stage run "fuzz_imports-$list" \
      fuzz_imports "$corpus" -dict="$ROOT/tools/fuzz/imports.dict" -max_len=4096
    stage=$((stage + 1))
  done
fi
echo "== executions per target"
printf '%s\n' "${summary[@]}"
exit $status
