#!/usr/bin/env bash
# Firebird servers on loopback for the network-path tests.
#
#   eval "$(scripts/firebird-servers.sh start DIR)"   starts them, prints export lines
#   scripts/firebird-servers.sh stop DIR              stops what start started, by process id
#
# The first server is the Debian one on 127.0.0.1:3050 (left alone when it is
# already running); the second runs from a root folder of its own on 3051, with
# its own firebird.conf, security database copy and lock folder. Both run as
# user firebird, so test databases live in a folder that user can write.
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
STATE=$DIR/state

FB_LIB_ROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
SECURITY_DB=/var/lib/firebird/3.0/system/security3.fdb
FBGUARD=/usr/sbin/fbguard
PORT2=3051

log() { echo "firebird-servers: $*" >&2; }

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

wait_listening() {
  for _ in $(seq 1 100); do
    listening "$1" && return 0
    sleep 0.1
  done
  return 1
}

sysdba_password() {
  if [ -n "${KOLVAR_FB_SYSDBA_PASSWORD:-}" ]; then
    printf '%s' "$KOLVAR_FB_SYSDBA_PASSWORD"
  elif [ -r /etc/firebird/3.0/SYSDBA.password ]; then
    (. /etc/firebird/3.0/SYSDBA.password && printf '%s' "$ISC_PASSWORD")
  else
    printf 'masterkey'
  fi
}

# Starts the guardian as user firebird; extra environment comes as arguments.
# Prints the guardian's process id (the pid file names the server it watches).
start_guardian() {
  local pidfile=$1
  shift
  rm -f "$pidfile"
  env "$@" start-stop-daemon --start --quiet --chuid firebird --pidfile "$pidfile" \
    --exec "$FBGUARD" -- -daemon -forever -pidfile "$pidfile" >&2
  for _ in $(seq 1 50); do
    [ -s "$pidfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$pidfile" ]; then
    log "the guardian wrote no process id ($pidfile)"
    return 1
  fi
  ps -o ppid= -p "$(cat "$pidfile")" | tr -d ' '
}

stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -0 "$pid" 2>/dev/null || return 0
  local children
  children=$(pgrep -P "$pid" || true)
  kill -TERM "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  for c in $children; do
    for _ in $(seq 1 50); do
      kill -0 "$c" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$c" 2>/dev/null || true
  done
}

do_start() {
  if [ "$(id -u)" -ne 0 ]; then
    # starting servers as user firebird needs root
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
      exec sudo -n "$0" "$@"
    fi
    log "not root and no sudo; network tests will be skipped"
    exit 0
  fi
  if [ ! -x "$FBGUARD" ]; then
    log "no Firebird server installed; network tests will be skipped"
    exit 0
  fi
  if [ -f "$STATE" ]; then
    log "stopping servers left from an earlier start"
    do_stop
  fi

  install -d -o firebird -g firebird -m 0770 /run/firebird3.0
  local work
  work=$(mktemp -d /tmp/kolvar-fb.XXXXXX)
  chmod 0755 "$work"
  local dbdir=$work/databases run=$work/run
  install -d -o firebird -g firebird -m 0770 "$dbdir" "$run"
  {
    echo "WORK=$work"
  } >"$STATE"

  # 3050: the packaged server.
  local pid1=""
  if listening 3050; then
    log "a server already listens on 3050; using it"
  else
    pid1=$(start_guardian "$run/fb3050.pid")
    echo "PID1=$pid1" >>"$STATE"
    echo "SERVER1=$(cat "$run/fb3050.pid")" >>"$STATE"
    wait_listening 3050 || { log "server on 3050 did not start"; exit 1; }
  fi

  # 3051: its own root folder, configuration, security database and locks.
  local root2=$work/root3051 lock2=$work/lock3051
  mkdir -p "$root2"
  for item in firebird.conf plugins.conf fbtrace.conf firebird.msg intl plugins lib UDF; do
    cp -rL "$FB_LIB_ROOT/$item" "$root2/"
  done
  cp "$SECURITY_DB" "$root2/security3.fdb"
  sed -i -E '/^[[:space:]]*(RemoteServicePort|SecurityDatabase)[[:space:]]*=/d' "$root2/firebird.conf"
  {
    echo "RemoteServicePort = $PORT2"
    echo "SecurityDatabase = $root2/security3.fdb"
  } >>"$root2/firebird.conf"
  cat >"$root2/databases.conf" <<CONF
security.db = $root2/security3.fdb
{
	RemoteAccess = false
	DefaultDbCachePages = 50
}
CONF
  install -d -o firebird -g firebird -m 0770 "$lock2"
  chown -R firebird:firebird "$root2"
  if listening $PORT2; then
    log "port $PORT2 is taken"
    exit 1
  fi
  local pid2
  pid2=$(start_guardian "$run/fb$PORT2.pid" FIREBIRD="$root2" FIREBIRD_LOCK="$lock2")
  echo "PID2=$pid2" >>"$STATE"
  echo "SERVER2=$(cat "$run/fb$PORT2.pid")" >>"$STATE"
  wait_listening $PORT2 || { log "server on $PORT2 did not start"; exit 1; }

  local pw
  pw=$(sysdba_password)
  echo "export KOLVAR_TEST_FB_SERVER=1"
  echo "export KOLVAR_TEST_FB_PORTS='3050 $PORT2'"
  echo "export KOLVAR_TEST_FB_DIR='$dbdir'"
  printf "export KOLVAR_TEST_FB_PASSWORD=%q\n" "$pw"
  log "servers on 3050 and $PORT2 are up"
}

do_stop() {
  [ -f "$STATE" ] || return 0
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    exec sudo -n "$0" "$@"
  fi
  local WORK="" PID1="" PID2="" SERVER1="" SERVER2=""
  # shellcheck disable=SC1090
  . "$STATE"
  # the guardian first, or it would start the server again
  stop_pid "$PID2"
  stop_pid "$SERVER2"
  stop_pid "$PID1"
  stop_pid "$SERVER1"
  if [ -n "$WORK" ] && [ -d "$WORK" ]; then
    rm -rf "$WORK"
  fi
  rm -f "$STATE"
}

case "$CMD" in
  start) do_start "$CMD" "$DIR" ;;
  stop) do_stop "$CMD" "$DIR" ;;
  *)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
