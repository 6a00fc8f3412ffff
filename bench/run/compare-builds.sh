#!/usr/bin/env bash
# Two builds of the program side by side on the demo installation, without a
# display: whole-process time of a first run (every article new) and a second
# run (every article changed), alternating the builds each round, and what each
# left behind: the rows of ARTIKEL, INKOOP and ADRESBOEK, the change lists, the
# undo files, the logs and the lines on standard output and standard error.
# Moments and durations are masked; everything else must be equal.
#
#   bench/run/compare-builds.sh BEFORE_BINARY AFTER_BINARY [ROUNDS]
#
# Prints the median seconds per build and run, their difference, and "gelijk"
# or the first differences. Needs build/tools/fenlodb/make-fenlo-db.
# COMPARE_DISPLAY=:N runs both on that X display instead (with their windows).
# COMPARE_SERVER=1 puts the database behind the Firebird server on localhost:3050
# instead of the embedded engine (needs the variables that
# scripts/firebird-servers.sh start prints).
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BEFORE=$(realpath "$1")
AFTER=$(realpath "$2")
ROUNDS=${3:-5}
BUILD_DIR=${BUILD_DIR:-build}
WORK=$(mktemp -d /tmp/compare-builds.XXXXXX)
trap 'scripts/cups.sh stop "$WORK/cups" >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT

"$BUILD_DIR/tools/fenlodb/make-fenlo-db" "$WORK/clean.fdb" --articles 30 --deviating 140 >/dev/null
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=/tmp/runtime-$(id -u)
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
fi
eval "$(scripts/cups.sh start "$WORK/cups" 2>/dev/null)"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
if [ -n "${COMPARE_DISPLAY:-}" ]; then
  export DISPLAY=$COMPARE_DISPLAY QT_QPA_PLATFORM=xcb
fi

SERVER=${COMPARE_SERVER:-}
if [ -n "$SERVER" ]; then
  if [ -z "${KOLVAR_TEST_FB_DIR:-}" ] || [ -z "${KOLVAR_TEST_FB_PASSWORD:-}" ]; then
    echo "COMPARE_SERVER needs scripts/firebird-servers.sh start" >&2
    exit 2
  fi
  export ISC_PASSWORD=$KOLVAR_TEST_FB_PASSWORD
  SERVER_DATA=$KOLVAR_TEST_FB_DIR/compare-builds-$$
  mkdir -p "$SERVER_DATA"
  trap 'scripts/cups.sh stop "$WORK/cups" >/dev/null 2>&1 || true; rm -rf "$WORK" "$SERVER_DATA"' EXIT
fi

# Where an installation keeps its database: beside it, or where the server can write.
data_dir() {
  if [ -n "$SERVER" ]; then echo "$SERVER_DATA/$(basename "$1")"; else echo "$1/data"; fi
}

# One installation per build and round; both runs of a round go to it.
lay_out() {
  local dir=$1 data host=htLocal
  data=$(data_dir "$dir")
  mkdir -p "$dir/fenlo" "$data" "$dir/home"
  cp "$WORK/clean.fdb" "$data/fenlo.fdb"
  if [ -n "$SERVER" ]; then
    chown -R firebird:firebird "$data"
    host=htNetwork
  fi
  printf '[Settings]\r\nHostName=localhost\r\nDbPath=%s\r\nHostType=%s\r\nServerType=stUnix\r\n' \
    "$data" "$host" > "$dir/fenlo/fenlo.ini"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\r\n"ApplicatieDirectory"="%s"\r\n' \
    "$dir/fenlo" > "$dir/registry.reg"
}

# Runs the binary once; prints its wall time in seconds.
run_once() {
  local bin=$1 dir=$2 n=$3 start end
  start=$(date +%s.%N)
  HOME="$dir/home" XDG_STATE_HOME="$dir/state" XDG_CONFIG_HOME="$dir/config" \
    KOLVAR_REGISTRY="$dir/registry.reg" "$bin" >"$dir/out$n" 2>"$dir/err$n" || echo "exit $?" >>"$dir/err$n"
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

mask() {
  sed -E -e 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}  /<tijd>  /' -e 's/_[0-9]{2}-[0-9]{2}-[0-9]{2}/_<tijd>/g' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}[ T][0-9]{2}[:.][0-9]{2}[:.][0-9]{2}(\.[0-9]+)?/<moment>/g' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}[.:][0-9]{2}/<moment>/g' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}/<date>/g' \
    -e 's/[0-9]+,[0-9] s/<s>/g' -e 's#/tmp/compare-builds\.[A-Za-z0-9]+/[a-z]+[0-9]+#<inst>#g' \
    -e 's#[^ ]*/compare-builds-[0-9]+/[a-z]+[0-9]+#<inst>#g' \
    -e 's/Artikelen inlezen [^ ]+$/Artikelen inlezen <versie>/' \
    -e 's/UNIQUENUMBER=?[ 0-9-]*/UNIQUENUMBER/'
}

# The rows of ARTIKEL, INKOOP, ADRESBOEK and REFRESHTABLE; masked.
dump_db() {
  local dir=$1 db
  db=$(data_dir "$dir")/fenlo.fdb
  [ -n "$SERVER" ] && db=localhost:$db
  for t in "ARTIKEL ORDER BY ARTIKEL_ID" "INKOOP ORDER BY INKOOP_ID" "ADRESBOEK ORDER BY ADRESBOEK_ID" \
    "REFRESHTABLE ORDER BY TABLENAME"; do
    echo "SET LIST ON; SELECT * FROM $t;" |
      isql-fb -q -u SYSDBA -p "${ISC_PASSWORD:-x}" "$db" 2>&1 | grep -v '^UNIQUENUMBER'
  done | mask
}

# An undo file, masked: its moments (the run's marks on the rows) and the
# checksum over them.
mask_undo() {
  # Its lines sorted: an undo reads its rows by key, whatever their order.
  mask | sed -E -e 's/\tt-?[0-9]+/\t<t>/g' -e 's/^controle\t[0-9a-f]+$/controle\t<som>/' | LC_ALL=C sort
}

# What a run left: rows after the first and the second run, change lists, undo
# files, logs, terminal output; masked.
outcome() {
  local dir=$1
  echo "== rows after the first run"
  cat "$dir/rows1"
  echo "== rows after the second run"
  dump_db "$dir"
  for f in $(ls "$dir/state/kolvar/"*.csv 2>/dev/null | sort); do echo "== csv"; mask <"$f"; done
  for f in $(ls "$dir/state/kolvar/"*.herstel 2>/dev/null | sort); do echo "== undo file"; mask_undo <"$f"; done
  for f in $(ls "$dir/state/kolvar/"*.log 2>/dev/null | sort); do echo "== log"; mask <"$f"; done
  for n in 1 2; do echo "== out$n"; mask <"$dir/out$n"; echo "== err$n"; mask <"$dir/err$n"; done
}

declare -A TIMES
for round in $(seq 1 "$ROUNDS"); do
  order="before after"
  [ $((round % 2)) = 0 ] && order="after before"
  for which in $order; do
    bin=$BEFORE; [ "$which" = after ] && bin=$AFTER
    dir=$WORK/$which$round
    lay_out "$dir"
    TIMES[$which-1]+="$(run_once "$bin" "$dir" 1) "
    [ "$round" = 1 ] && dump_db "$dir" >"$dir/rows1"
    TIMES[$which-2]+="$(run_once "$bin" "$dir" 2) "
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
for n in 1 2; do
  b=$(echo "${TIMES[before-$n]}" | median)
  a=$(echo "${TIMES[after-$n]}" | median)
  printf 'run %s: before %.2f s, after %.2f s, %.2f s sooner (medians of %s rounds)\n' \
    "$n" "$b" "$a" "$(echo "$b - $a" | bc)" "$ROUNDS"
done

outcome "$WORK/before1" >"$WORK/before.txt"
outcome "$WORK/after1" >"$WORK/after.txt"
if cmp -s "$WORK/before.txt" "$WORK/after.txt"; then
  echo "gelijk: rows, change lists, undo files, logs and terminal output ($(wc -l <"$WORK/before.txt") lines)"
else
  echo "verschillen:"
  diff "$WORK/before.txt" "$WORK/after.txt" | head -40
  exit 1
fi
