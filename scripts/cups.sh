#!/usr/bin/env bash
# A CUPS scheduler with a cups-pdf queue of the tests' own.
#
#   eval "$(scripts/cups.sh start DIR)"   starts cupsd, adds a queue KolvarPDF<n>,
#                                         prints export lines (PRINTER makes it the
#                                         tests' default queue)
#   scripts/cups.sh stop DIR              removes the queue, stops what start
#                                         started, by process id
#
# A scheduler that already runs is used; its default queue and the users' own
# cups-pdf folders are left alone: the queue's jobs land in DIR/pdf.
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

# One queue per folder, so that two test runs on one machine keep to their own.
QUEUE=KolvarPDF$(printf '%s' "$DIR" | cksum | cut -d' ' -f1)
QUEUE_CONF=/etc/cups/cups-pdf-$QUEUE.conf

exports() {
  echo "export KOLVAR_TEST_CUPS=1"
  echo "export PRINTER=$QUEUE"
  echo "export KOLVAR_TEST_PDF_DIR='$DIR/pdf'"
}

do_start() {
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      # the queue is set up as root; its jobs land in the caller's folder
      mkdir -p "$DIR/pdf"
      sudo -n "$0" start "$DIR" >/dev/null
      exports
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
  # cups-pdf reads cups-pdf-NAME.conf for a device cups-pdf:/NAME.
  mkdir -p "$DIR/pdf"
  # The packaged settings, with the jobs in the tests' folder.
  { grep -v '^[[:space:]]*Out[[:space:]]' /etc/cups/cups-pdf.conf 2>/dev/null || true
    printf 'Out %s\nTitlePref 1\n' "$DIR/pdf"; } >"$QUEUE_CONF"
  echo "QUEUE_ADDED=1" >>"$STATE"
  lpadmin -p "$QUEUE" -E -v "cups-pdf:/$QUEUE" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd \
    -o PageSize=A4 -o pdftops-renderer-default=pdftocairo
  cupsenable "$QUEUE"
  cupsaccept "$QUEUE"
  exports
  log "queue $QUEUE writes its jobs to $DIR/pdf"
}

do_stop() {
  [ -f "$STATE" ] || return 0
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    exec sudo -n "$0" stop "$DIR"
  fi
  local PID="" QUEUE_ADDED=""
  # shellcheck disable=SC1090
  . "$STATE"
  if [ -n "${QUEUE_ADDED}" ]; then
    lpadmin -x "$QUEUE" 2>/dev/null || true
    rm -f "$QUEUE_CONF"
  fi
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
