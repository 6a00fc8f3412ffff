#!/usr/bin/env bash
# Builds the Debian package, installs exactly that package with apt, and runs the
# installed program on demo Fenlo installations (embedded database, offscreen):
# as root, compared with the program of the build folder; as ordinary users of
# the workstation, members of the group firebird or not, one after the other on
# one shared database; and without the embedded engine. Checks that packing again
# gives the same bytes, then removes the package. Needs root (or sudo) for apt,
# useradd and runuser.
#   BUILD_DIR       build folder of the program to compare with (default: build)
#   DEB_BUILD_DIR   build folder of the package (default: build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${BUILD_DIR:-build}
export DEB_BUILD_DIR=${DEB_BUILD_DIR:-build-deb}
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
APT=($SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq)

fail() { echo "package-test: $*" >&2; exit 1; }

deb=$(bash scripts/build-deb.sh | tail -1)
version=$(dpkg-deb -f "$deb" Version)
cmake --build "$BUILD_DIR" -j"$(nproc)" --target make-fenlo-db >/dev/null
WORK=$(mktemp -d)
chmod 0755 "$WORK"
installed=0
users=()
cleanup() {
  if [ $installed = 1 ]; then "${APT[@]}" remove artikelen-inlezen >/dev/null || true; fi
  for u in "${users[@]}"; do $SUDO userdel "$u" 2>/dev/null || true; done
  $SUDO rm -rf "$WORK"
}
trap cleanup EXIT

# Packing the same build again, later, gives the same bytes.
sum=$(sha256sum < "$deb")
mv "$deb" "$WORK/first.deb"
(cd "$DEB_BUILD_DIR" && SOURCE_DATE_EPOCH=$(git -C "$ROOT" log -1 --format=%ct) cpack -G DEB >/dev/null)
[ "$(sha256sum < "$deb")" = "$sum" ] || fail "packing $(basename "$deb") again gave other bytes"
echo "package-test: packed twice, same sha256 ${sum%% *}"

echo "package-test: installing $deb ($version)"
# Reinstalled even when this version is installed already, and never an older
# or newer one in its place.
"${APT[@]}" install --reinstall --allow-downgrades "$deb" >/dev/null
installed=1
[ "$(dpkg-query -W -f='${Version}' artikelen-inlezen)" = "$version" ] ||
  fail "installed $(dpkg-query -W -f='${Version}' artikelen-inlezen), built $version"
[ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/artikelen-inlezen | sha256sum)" = \
  "$(sha256sum < /usr/bin/artikelen-inlezen)" ] || fail "/usr/bin/artikelen-inlezen is not the one built"
[ "$(/usr/bin/artikelen-inlezen --version | head -1)" = "artikelen-inlezen $version" ] ||
  fail "--version says $(/usr/bin/artikelen-inlezen --version | head -1), the package is $version"
man -w artikelen-inlezen >/dev/null
test -f /usr/share/applications/artikelen-inlezen.desktop
test -f /usr/share/doc/artikelen-inlezen/README.gz
test ! -e /usr/share/doc/artikelen-inlezen/README.md
# The embedded engine's lock folder, shared by the group firebird.
getent group firebird >/dev/null || fail "no group firebird after the installation"
[ "$(stat -c '%G %a' /tmp/firebird)" = "firebird 770" ] ||
  fail "/tmp/firebird is $(stat -c '%U:%G %a' /tmp/firebird)"

# A demo installation: fenlo.ini, registry file, a small database.
demo() {
  local dir=$1
  mkdir -p "$dir/fenlo" "$dir/data" "$dir/state"
  "$BUILD_DIR/tools/fenlodb/make-fenlo-db" "$dir/data/fenlo.fdb" --articles 30 >/dev/null
  printf '[Settings]\r\nHostName=localhost\r\nDbPath=%s\r\nHostType=htLocal\r\nServerType=stUnix\r\n' \
    "$dir/data" > "$dir/fenlo/fenlo.ini"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Kolvar\\FENLOCS]\r\n"ApplicatieDirectory"="%s"\r\n' \
    "$dir/fenlo" > "$dir/registry.reg"
}
# run DIR EXPECTED_STATUS [USER] [ARGS...]: the installed program on DIR's
# installation, as USER (root when empty), with a state and home folder of USER's.
run() {
  local dir=$1 expected=$2 user=${3:-} status=0
  shift 3 || shift $#
  local as=() state=$dir/state home=/root
  if [ -n "$user" ]; then
    as=($SUDO runuser -u "$user" --)
    state=$WORK/home-$user/state
    home=$WORK/home-$user
  fi
  "${as[@]}" env QT_QPA_PLATFORM=offscreen HOME="$home" KOLVAR_REGISTRY="$dir/registry.reg" \
    XDG_STATE_HOME="$state" timeout 900 /usr/bin/artikelen-inlezen "$@" \
    > "$dir/out" 2>&1 || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "package-test: ${user:-root} $* on $dir exited with $status, not $expected"
    cat "$dir/out"; exit 1
  fi
  echo "package-test: ${user:-root}${1:+ $*}: exit $status"
}
rows() {
  isql-fb -q -user SYSDBA "$1/data/fenlo.fdb" <<'SQL'
SELECT BRON, COUNT(*), SUM(IIF(VERVALLEN=1,1,0)), SUM(IIF(GEMUTEERDOP IS NOT NULL,1,0)) FROM ARTIKEL GROUP BY BRON;
SELECT COUNT(*) FROM INKOOP;
SELECT NAAM FROM ADRESBOEK ORDER BY NAAM;
SQL
}
# A run happened: thousands of articles of each source.
updated() {
  awk '$1 ~ /^[136]$/ && $2 > 1000 { n++ } END { exit n == 3 ? 0 : 1 }' "$1" ||
    fail "too few articles: $(cat "$1")"
}

# As root, compared with the program of the build folder.
demo "$WORK/installed"
demo "$WORK/built"
run "$WORK/installed" 0
QT_QPA_PLATFORM=offscreen KOLVAR_REGISTRY="$WORK/built/registry.reg" XDG_STATE_HOME="$WORK/built/state" \
  timeout 900 "$ROOT/$BUILD_DIR/app/artikelen-inlezen" > "$WORK/built/out" 2>&1 ||
  { cat "$WORK/built/out"; fail "the built program failed"; }
cat "$WORK/installed/out"
rows "$WORK/installed" > "$WORK/installed.rows"
rows "$WORK/built" > "$WORK/built.rows"
diff "$WORK/built.rows" "$WORK/installed.rows" ||
  fail "the installed program left other rows than the built one"
updated "$WORK/installed.rows"
ls "$WORK/installed/state/kolvar/"artikelen-inlezen-*.log >/dev/null

# Ordinary users: two members of the group firebird, one who is not.
for u in a b c; do
  name=kolvartest$u$$
  groups=()
  [ $u != c ] && groups=(-G firebird)
  $SUDO useradd -M -d "$WORK/home-$name" "${groups[@]}" "$name"
  users+=("$name")
  install -d -o "$name" "$WORK/home-$name"
done
ua=${users[0]} ub=${users[1]} uc=${users[2]}
# One database that the group firebird may write, as a practice would share it.
demo "$WORK/shared"
chgrp -R firebird "$WORK/shared/data" && chmod 2770 "$WORK/shared/data" && chmod 0660 "$WORK/shared/data/fenlo.fdb"
rows "$WORK/shared" > "$WORK/shared.before"
run "$WORK/shared" 0 "$ua" --dry-run
rows "$WORK/shared" > "$WORK/shared.after-dry"
diff "$WORK/shared.before" "$WORK/shared.after-dry" || fail "the trial run changed the database"
run "$WORK/shared" 0 "$ub"
run "$WORK/shared" 0 ""  --dry-run
run "$WORK/shared" 0 "$ua"
run "$WORK/shared" 0 "$ub" --dry-run
rows "$WORK/shared" > "$WORK/shared.rows"
updated "$WORK/shared.rows"
for u in "$ua" "$ub"; do
  ls "$WORK/home-$u/state/kolvar/"artikelen-inlezen-*.csv >/dev/null || fail "no change list of $u"
done

# Not in the group firebird: told what to do, the database as it was, even
# though the file is the user's own.
demo "$WORK/outsider"
chown -R "$uc" "$WORK/outsider/data"
rows "$WORK/outsider" > "$WORK/outsider.before"
run "$WORK/outsider" 1 "$uc"
for text in "Ik kan de Fenlo database niet openen." "/tmp/firebird" "groep firebird" \
  "sudo adduser $uc firebird"; do
  grep -qF "$text" "$WORK/outsider/out" || { cat "$WORK/outsider/out"; fail "no \"$text\" for $uc"; }
done
rows "$WORK/outsider" > "$WORK/outsider.after"
diff "$WORK/outsider.before" "$WORK/outsider.after" || fail "the refused run changed the database"
sed -n '1,12p' "$WORK/outsider/out"

# Without the embedded engine (its plugin folder hidden in a mount namespace of
# the run's own): named, with the package that holds it.
plugins=$(dirname "$(dpkg -L firebird3.0-server-core | grep '/libEngine12\.so$')")
mkdir -p "$WORK/no-engine"
status=0
$SUDO unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh "$WORK/no-engine" "$plugins" \
  env QT_QPA_PLATFORM=offscreen KOLVAR_REGISTRY="$WORK/outsider/registry.reg" \
  XDG_STATE_HOME="$WORK/outsider/state" /usr/bin/artikelen-inlezen > "$WORK/no-engine.out" 2>&1 || status=$?
[ $status = 1 ] && grep -qF "sudo apt-get install firebird3.0-server-core" "$WORK/no-engine.out" ||
  { cat "$WORK/no-engine.out"; fail "without the engine: exit $status"; }
echo "package-test: without the engine: exit $status, names firebird3.0-server-core"

"${APT[@]}" remove artikelen-inlezen >/dev/null
installed=0
if [ -e /usr/bin/artikelen-inlezen ]; then fail "still installed after removal"; fi
echo "package-test: installed, ran and removed $(basename "$deb")"
