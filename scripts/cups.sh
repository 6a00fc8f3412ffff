#!/usr/bin/env bash
# A CUPS scheduler with the cups-pdf queue for the printing tests.
#
#   eval "$(scripts/cups.sh start DIR)"   starts cupsd, makes PDF the default queue,
#                                         prints export lines
#   scripts/cups.sh stop DIR              stops what start started, by process id
#
# A scheduler that already runs is used and left alone. Jobs land in the folder
# PDF of the submitting user's home as the password file gives it.
# Messages go to standard error; standard output carries only the export lines.
set -euo pipefail

CMD=${1:-}
DIR=${2:-}
if [ -z "$CMD" ] || [ -z "$DIR" ]; then
  echo "usage: $0 start|stop DIR" >&2
  exit 2
fi
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)
STATE=$DIR/cups.state
CUPSD=/usr/sbin/cupsd

log() { echo "cups: $*" >&2; }

running() { lpstat -r 2>/dev/null | grep -q "is running"; }

pdf_dir() {
  local home
  home=$(getent passwd "$(id -un)" | cut -d: -f6)
  echo "$home/PDF"
}

do_start() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      # the queue is set up as root; the jobs still land in the caller's home
      sudo -n "$0" start "$DIR" >/dev/null
      echo "export KOLVAR_TEST_CUPS=1"
      echo "export KOLVAR_TEST_PDF_DIR='$(pdf_dir)'"
      exit 0
    fi
    log "not root and no sudo; printing tests will be skipped"
    exit 0
  fi
  if [ ! -x "$CUPSD" ] || ! command -v lpadmin >/dev/null; then
    log "CUPS is not installed; printing tests will be skipped"
    exit 0
  fi
  if [ -f "$STATE" ]; then
    log "stopping the scheduler left from an earlier start"
    do_stop
  fi
  : >"$STATE"
  if running; then
    log "a scheduler is already running; using it"
  else
    setsid "$CUPSD" -f </dev/null >"$DIR/cupsd.log" 2>&1 &
    echo "PID=$!" >>"$STATE"
    for _ in $(seq 1 100); do
      running && break
      sleep 0.1
    done
    running || { log "cupsd did not start (see $DIR/cupsd.log)"; exit 1; }
  fi
  if ! lpstat -v PDF >/dev/null 2>&1; then
    dpkg-reconfigure -fnoninteractive printer-driver-cups-pdf >/dev/null 2>&1 || true
  fi
  if ! lpstat -v PDF >/dev/null 2>&1; then
    lpadmin -p PDF -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  fi
  lpadmin -p PDF -o TitlePref-default=1 -o PageSize=A4
  cupsenable PDF
  cupsaccept PDF
  lpadmin -d PDF
  echo "export KOLVAR_TEST_CUPS=1"
  echo "export KOLVAR_TEST_PDF_DIR='$(pdf_dir)'"
  log "queue PDF is the default; its files land in $(pdf_dir)"
}

do_stop() {
  [ -f "$STATE" ] || return 0
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    exec sudo -n "$0" stop "$DIR"
  fi
  local PID=""
  # shellcheck disable=SC1090
  . "$STATE"
  if [ -n "$PID" ] && kill -0 "$PID" 2>/dev/null; then
    kill -TERM "$PID" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$PID" 2>/dev/null || true
  fi
  rm -f "$STATE"
}

case "$CMD" in
  start) do_start ;;
  stop) do_stop ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
