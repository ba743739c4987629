#!/usr/bin/env bash
# Builds the Debian package from the tests' build folder (only the program,
# with the same flags the tests ran), checks it with lintian, installs it with
# apt (pulling its dependencies), checks who owns what and who may read it,
# starts the installed program under Xvfb as an operator in the groups
# korvane and dialout, checks that the main window appears and that the
# program wrote nothing outside its files, that a killed copy leaves no lock
# for another operator and that an account outside the group can neither
# hold nor replace the lock, that links an operator plants in the group's
# folders lead no maintainer script to a root file (reinstall,
# dpkg-reconfigure, remove, purge, and the upgrade from both earlier layouts
# under /opt), then that an upgrade keeps Config.ini and the logs, that
# removing the package keeps them and that purging it deletes them. Run as
# root on a machine where the package may be installed for real (CI); the
# package is purged at the end.
# Usage: tools/package/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?uso: $0 CARPETA_DE_COMPILACION}" && pwd)
prog=/usr/lib/korvane-direct
share=/usr/share/korvane-direct
etc=/etc/korvane-direct
data=/var/lib/korvane-direct
run=/run/korvane-direct
old=/opt/korvane-direct
user=operador
user2=operador2
outsider=ajeno
repo=$(cd "$(dirname "$0")/../.." && pwd)
export DEBIAN_FRONTEND=noninteractive

say() { echo "== $*"; }
fail() {
    echo "FALLA: $*" >&2
    exit 1
}

say "Dependencias de compilación"
# With every package present, tools/install-deps.sh runs no apt-get at all.
shim=$(mktemp -d)
printf '#!/bin/sh\necho "apt-get $*" >> %s/called\n' "$shim" > "$shim/apt-get"
chmod +x "$shim/apt-get"
PATH="$shim:$PATH" "$repo/tools/install-deps.sh"
[ ! -e "$shim/called" ] || fail "install-deps.sh llamó a apt-get con todo instalado: $(cat "$shim/called")"
rm -rf "$shim"
echo "install-deps.sh no toca nada"

say "Paquete"
# The tests' build, reused: the same flags (Debian's hardening among them);
# only the program is built, if anything changed since.
cmake -S "$build/.." -B "$build" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > /dev/null
cmake --build "$build" -j2 --target korvane-direct > /dev/null
rm -f "$build"/korvane-direct_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(ls "$build"/korvane-direct_*.deb)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) kB"
dpkg-deb -f "$deb" Depends
dpkg-deb -f "$deb" Recommends | grep -qw xdg-utils || fail "el paquete no recomienda xdg-utils"

say "Contenido"
# Every file of the package is root's and no one else may write it (a
# link's own mode means nothing).
bad=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" || ($1 !~ /^l/ && ($1 ~ /^.....w/ || $1 ~ /^........w/))')
[ -z "$bad" ] || {
    echo "$bad"
    fail "archivos del paquete que no son de root o que otros pueden modificar"
}
# The template database is made from the schema: its tables, no rows.
unpacked=$(mktemp -d)
# Kept for the earlier release's package, made from the same files below.
canary=""
holder=""
cleanup() {
    rm -rf "$unpacked" "$canary"
    [ -z "$holder" ] || kill "$holder" 2> /dev/null || true
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$unpacked"
template="$unpacked$share/Korvane.db3"
[ "$(sqlite3 "$template" "select count(*) from sqlite_master where type='table' and name in ('Lectura','Escritura')")" = 2 ] ||
    fail "la plantilla de la base de datos no tiene sus dos tablas"
[ "$(sqlite3 "$template" 'select (select count(*) from Lectura) + (select count(*) from Escritura)')" = 0 ] ||
    fail "la plantilla de la base de datos trae registros"
echo "plantilla de la base de datos vacía"
# Beside the executable: the data where Debian keeps it, the operators'
# files, and the lock folder.
for pair in img=../../share/korvane-direct/img alarm=../../share/korvane-direct/alarm \
    hlp=../../share/korvane-direct/hlp Config.ini=$etc/Config.ini db=$data run=$run; do
    [ "$(readlink "$unpacked$prog/${pair%%=*}")" = "${pair#*=}" ] ||
        fail "$prog/${pair%%=*} no lleva a ${pair#*=}"
done
grep -qx "d $run 1770 root korvane -" "$unpacked/usr/lib/tmpfiles.d/korvane-direct.conf" ||
    fail "no hay entrada de tmpfiles.d para $run"
[ -s "$unpacked/usr/share/man/man1/korvane-direct.1.gz" ] || fail "no hay página de manual"

say "lintian"
# Any error or warning fails; informational tags are shown.
lintian_out=$(lintian -I --tag-display-limit 0 "$deb" 2>&1 || true)
echo "$lintian_out" | grep -v 'running with root privileges' || true
# The hardening tags are only informational: checked by name.
if echo "$lintian_out" | grep -E ' hardening-no-(bindnow|fortify-functions|relro)'; then
    fail "lintian: el ejecutable no lleva las opciones de endurecimiento de Debian"
fi
if echo "$lintian_out" | grep -q '^[EW]: '; then
    fail "lintian: errores o advertencias"
fi

say "Instalación con apt"
apt-get install -y -q --no-install-recommends "$deb" > /dev/null
[ -x /usr/bin/korvane-direct ] || fail "no hay lanzador en /usr/bin"
[ -f /usr/share/applications/korvane-direct.desktop ] || fail "no hay entrada de escritorio"
[ -f /usr/share/icons/hicolor/48x48/apps/korvane-direct.png ] || fail "no hay icono"
for f in img/inicio.jpg alarm/Alarma.mp3 hlp/index.html db/Korvane.db3; do
    [ -f "$prog/$f" ] || fail "no hay $prog/$f"
done
[ -f /usr/share/doc/korvane-direct/copyright ] || fail "no hay archivo de copyright"
[ -f /usr/share/man/man1/korvane-direct.1.gz ] || fail "no hay página de manual"
[ ! -e "$old" ] || fail "la instalación dejó $old"
# The program's files are root's, not writable by the group or others; only
# the settings, the log folder and the lock folder are the operators'.
bad=$(find "$prog" "$share" -xdev -not -type l \( -not -user root -o -not -group root -o -perm /022 \))
[ -z "$bad" ] || {
    echo "$bad"
    fail "archivos del programa que no son de root o que otros pueden modificar"
}
[ "$(readlink "$prog/Config.ini")" = "$etc/Config.ini" ] || fail "Config.ini no lleva a $etc"
[ "$(readlink "$prog/db")" = "$data" ] || fail "db no lleva a $data"
[ "$(readlink "$prog/run")" = "$run" ] || fail "run no lleva a $run"
# Whether a process holds the lock on the file (opened without O_CREAT, which
# a sticky folder may refuse on another account's file).
held() {
    [ -f "$1" ] && ! (flock -n -s 9) 9< "$1"
}
mode_is() {
    [ "$(stat -c '%a %U %G' "$1")" = "$2" ] || fail "$1: $(stat -c '%a %U %G' "$1") en vez de $2"
}
mode_is "$etc/Config.ini" "660 root korvane"
mode_is "$data/Korvane.db3" "660 root korvane"
mode_is "$etc" "2770 root korvane"
mode_is "$data" "2770 root korvane"
mode_is "$run" "1770 root korvane"
# The mail password is not for everyone.
if runuser -u nobody -- cat "$prog/Config.ini" > /dev/null 2>&1; then
    fail "cualquier usuario puede leer Config.ini"
fi
[ "$(sqlite3 "$prog/db/Korvane.db3" "select count(*) from sqlite_master where type='table' and name in ('Lectura','Escritura')")" = 2 ] ||
    fail "la base de datos instalada no tiene sus dos tablas"
[ "$(sqlite3 "$prog/db/Korvane.db3" 'select (select count(*) from Lectura) + (select count(*) from Escritura)')" = 0 ] ||
    fail "la base de datos instalada trae registros"
desktop-file-validate /usr/share/applications/korvane-direct.desktop ||
    fail "la entrada de escritorio no es válida"
# The session start-up entry is shipped for the administrator to copy, never active.
desktop-file-validate "$share/korvane-direct.desktop" ||
    fail "la entrada de inicio automático no es válida"
[ ! -e /etc/xdg/autostart/korvane-direct.desktop ] || fail "el inicio automático quedó activo"

say "Arranque como operador, conectado al controlador simulado"
id "$user" > /dev/null 2>&1 || adduser --disabled-password --gecos "" "$user" > /dev/null
adduser --quiet "$user" korvane
adduser --quiet "$user" dialout
# An operator may not move the program's files away.
for f in "$prog/korvane-direct" "$prog/img" "$prog/run" "$share/img" "$share/hlp"; do
    if runuser -u "$user" -- mv "$f" "/tmp/korvane-moved" 2> /dev/null; then
        mv "/tmp/korvane-moved" "$f"
        fail "un operador pudo mover $f"
    fi
done
# The simulated controller runs as the operator, who then owns its line; a
# copy of it, since the operator may not read the checkout.
install -m 0644 "$repo/tools/simulator/korvane_sim.py" /tmp/korvane_sim.py
link=/tmp/korvane-sim-tty
rm -f "$link" /tmp/korvane-sim.log
runuser -u "$user" -- python3 /tmp/korvane_sim.py --link "$link" --demo \
    < /dev/null > /tmp/korvane-sim.log 2>&1 &
sim=$!
for _ in $(seq 1 50); do
    grep -q '^PTY ' /tmp/korvane-sim.log && break
    sleep 0.1
done
printf '[Puertos]\nCOM1=%s\n' "$link" >> "$prog/Config.ini"
display=""
for n in $(seq 91 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        display=":$n"
        break
    fi
done
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -ac > /dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
# A temporary folder of the operator's own, as a session gives it.
tmp=/tmp/korvane-$user
rm -rf "$tmp"
install -d -o "$user" -m 0700 "$tmp"
# The runtime folder a desktop session gives every user.
runtime=/run/user/$(id -u "$user")
install -d -o "$user" -m 0700 "$runtime"
marker=$(mktemp)
sleep 1.1 # every file the program writes is newer than the marker
runuser -u "$user" -- env -i HOME="/home/$user" PATH=/usr/bin:/bin DISPLAY="$display" \
    TMPDIR="$tmp" XDG_RUNTIME_DIR="$runtime" SDL_AUDIODRIVER=dummy LANG=C.UTF-8 korvane-direct \
    > /tmp/korvane-package.log 2>&1 &
app=$!
win=$(DISPLAY="$display" timeout 30 xdotool search --sync --onlyvisible --name '^Korvane Direct 1.2$' |
    head -n 1 || true)
[ -n "$win" ] || {
    cat /tmp/korvane-package.log
    fail "no apareció la ventana principal"
}
echo "ventana principal: $win"
sleep 2
kill -0 "$app" 2> /dev/null || fail "el programa terminó solo"
# The running copy holds its lock in the package's lock folder.
held "$run/PROGRAM_NAME" || fail "la copia en marcha no tiene su bloqueo en $run"
# Conexión > Conectar, then a few poll cycles.
DISPLAY="$display" xdotool windowfocus --sync "$win" 2> /dev/null || true
DISPLAY="$display" xdotool key --delay 200 alt Right Down Return
sleep 4
frames=$(grep -c '^RX .*:01030000FF' /tmp/korvane-sim.log || true)
[ "$frames" -ge 6 ] || fail "el programa no leyó el controlador simulado ($frames tramas)"
echo "$frames tramas de lectura recibidas por el controlador simulado"
# Closed as an operator would: Archivo > Cerrar Aplicacion, and Yes to the
# close question.
export DISPLAY="$display"
xdotool windowfocus --sync "$win" 2> /dev/null || true
xdotool key --delay 200 alt Down Return
sleep 1
xdotool key --delay 200 Return
for _ in $(seq 1 50); do
    kill -0 "$app" 2> /dev/null || break
    sleep 0.1
done
if kill -0 "$app" 2> /dev/null; then
    pkill -KILL -u "$user" -x korvane-direct || true
    fail "el programa no se cerró con Archivo > Cerrar Aplicacion"
fi
wait "$app" 2> /dev/null || true
unset DISPLAY
kill "$sim" 2> /dev/null || true
wait "$sim" 2> /dev/null || true
kill "$xvfb" 2> /dev/null || true
wait "$xvfb" 2> /dev/null || true
# Everything the program wrote belongs to the operator.
written=$(find / -xdev -user "$user" -newer "$marker" -not -type d \
    -not -path "$etc/*" -not -path "$data/*" -not -path "$run/PROGRAM_NAME" \
    -not -path '/proc/*' 2> /dev/null || true)
rm -f "$marker"
# The single-copy lock's file stays (the lock itself ended with the process).
[ -f "$run/PROGRAM_NAME" ] || fail "no hay archivo de bloqueo en $run"
rm -rf "$tmp"
if [ -n "$written" ]; then
    echo "$written"
    fail "el programa escribió fuera de $etc, $data y su bloqueo"
fi
echo "nada escrito fuera de $etc, $data y su bloqueo"

say "Bloqueo: otra cuenta no lo toma ni lo reemplaza; un operador mata su copia y la de otro arranca"
# Every copy takes its lock in the package's folder, whatever its TMPDIR:
# both operators share one sticky temporary folder, where an account outside
# the group holds a lock of the same name (which kept every copy from
# starting when the lock was there).
id "$user2" > /dev/null 2>&1 || adduser --disabled-password --gecos "" "$user2" > /dev/null
adduser --quiet "$user2" korvane
id "$outsider" > /dev/null 2>&1 || adduser --disabled-password --gecos "" "$outsider" > /dev/null
! id -nG "$outsider" | grep -qw korvane || fail "$outsider no debería estar en el grupo korvane"
shared=/tmp/korvane-shared-tmp
rm -rf "$shared"
install -d -m 1777 "$shared"
runuser -u "$outsider" -- touch "$shared/PROGRAM_NAME"
# One process holds it (runuser passes the end on to it).
runuser -u "$outsider" -- python3 -c 'import fcntl, sys, time
lock = open(sys.argv[1])
fcntl.flock(lock, fcntl.LOCK_EX)
time.sleep(600)' "$shared/PROGRAM_NAME" 2> /dev/null &
holder=$!
for _ in $(seq 1 100); do
    held "$shared/PROGRAM_NAME" && break
    sleep 0.1
done
held "$shared/PROGRAM_NAME" || fail "la cuenta ajena no tomó su bloqueo"
# Outside the group: no way into the lock folder, to hold the lock or to
# put something in its place.
for attempt in "flock -n $run/PROGRAM_NAME true" "rm -f $run/PROGRAM_NAME" \
    "ln -s /tmp $run/otro" "mkfifo $run/otro" "ls $run"; do
    if runuser -u "$outsider" -- sh -c "$attempt" 2> /dev/null; then
        fail "una cuenta fuera del grupo pudo: $attempt"
    fi
done
[ -f "$run/PROGRAM_NAME" ] && [ ! -L "$run/PROGRAM_NAME" ] || fail "el bloqueo ya no es un archivo"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -ac > /dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
start_as() {
    runuser -u "$1" -- env -i HOME="/home/$1" PATH=/usr/bin:/bin DISPLAY="$display" \
        TMPDIR="$shared" SDL_AUDIODRIVER=dummy LANG=C.UTF-8 korvane-direct \
        > "/tmp/korvane-$1.log" 2>&1 &
}
pid_of() {
    local pid=""
    for _ in $(seq 1 100); do
        pid=$(pgrep -u "$1" -x korvane-direct | head -n 1 || true)
        [ -z "$pid" ] || break
        sleep 0.1
    done
    echo "$pid"
}
main_window_of() {
    [ -n "$1" ] || return 0
    DISPLAY="$display" timeout "$2" xdotool search --all --sync --onlyvisible --pid "$1" \
        --name '^Korvane Direct 1.2$' 2> /dev/null | head -n 1 || true
}
start_as "$user"
first=$(pid_of "$user")
[ -n "$(main_window_of "$first" 30)" ] ||
    fail "la copia del primer operador no mostró su ventana (una cuenta ajena tiene $shared/PROGRAM_NAME)"
start_as "$user2"
second=$(pid_of "$user2")
sleep 3
[ -n "$second" ] && [ -z "$(main_window_of "$second" 3)" ] ||
    fail "la copia del segundo operador no fue rechazada mientras la primera corría"
DISPLAY="$display" xdotool search --all --pid "$second" --name '^Information$' > /dev/null ||
    fail "la segunda copia no avisó que Korvane ya se esta ejecutando"
kill -KILL "$second" "$first"
for _ in $(seq 1 50); do
    kill -0 "$first" 2> /dev/null || kill -0 "$second" 2> /dev/null || break
    sleep 0.1
done
[ -f "$run/PROGRAM_NAME" ] || fail "no hay archivo de bloqueo en $run"
start_as "$user2"
third=$(pid_of "$user2")
[ -n "$(main_window_of "$third" 30)" ] ||
    fail "tras matar la copia del primer operador, la del segundo no arrancó"
echo "una cuenta fuera del grupo no llega al bloqueo; la copia del segundo operador arranca tras matar la del primero"
kill -KILL "$third"
kill "$holder" 2> /dev/null || true
wait "$holder" 2> /dev/null || true
holder=""
kill "$xvfb" 2> /dev/null || true
wait "$xvfb" 2> /dev/null || true
rm -rf "$shared"

say "Actualización: la configuración y los registros se conservan"
printf '[Prueba]\nClave=1\n' >> "$prog/Config.ini"
sqlite3 "$prog/db/Korvane.db3" \
    "insert into Escritura (Fecha,Bit1) values ('2026-01-01 00:00:00','Si')"
apt-get install -y -q --no-install-recommends --reinstall "$deb" > /dev/null
grep -q '^Clave=1$' "$prog/Config.ini" || fail "la actualización reemplazó Config.ini"
[ "$(sqlite3 "$prog/db/Korvane.db3" 'select count(*) from Escritura')" = 1 ] ||
    fail "la actualización reemplazó la base de datos"
mode_is "$etc/Config.ini" "660 root korvane"

say "Desinstalación: se conservan; purga: se borran"
apt-get remove -y -q korvane-direct > /dev/null
[ -f "$etc/Config.ini" ] && [ -f "$data/Korvane.db3" ] || fail "remove borró los datos"
[ ! -e /usr/bin/korvane-direct ] || fail "remove dejó el lanzador"
[ ! -e "$prog" ] || fail "remove dejó $prog: $(ls -A "$prog")"
[ ! -e "$run" ] || fail "remove dejó $run"
apt-get purge -y -q korvane-direct > /dev/null
[ ! -e "$etc" ] && [ ! -e "$data" ] || fail "purge dejó los datos"

say "Enlaces puestos por un operador: ningún guion del paquete actúa a través de ellos"
# A root file an operator must never reach: each name a maintainer script
# touches is replaced by a link to it, then the package is reinstalled,
# reconfigured, upgraded from both earlier layouts, removed and purged.
canary=$(mktemp /root/korvane-canario.XXXXXX)
canary_text="canario $(date +%s%N)"
printf '%s\n' "$canary_text" > "$canary"
chown root:root "$canary"
chmod 0600 "$canary"
canary_intact() {
    [ "$(stat -c '%U %G %a' "$canary")" = "root root 600" ] && [ "$(cat "$canary")" = "$canary_text" ] ||
        fail "$1 cambió el archivo de root al que lleva un enlace: $(stat -c '%U %G %a' "$canary")"
}
plant() {
    local f
    for f in "$@"; do
        runuser -u "$user" -- sh -c 'rm -rf "$1" && ln -s "$2" "$1"' - "$f" "$canary"
    done
}
# Each planted link is named on the terminal, once per run of the postinst.
named() {
    local out=$1 f
    shift
    for f in "$@"; do
        grep -qF "korvane-direct: se deja sin tocar $f: es un enlace simbólico." "$out" || {
            cat "$out"
            fail "no se nombró el enlace $f"
        }
    done
}
out=$(mktemp)
targets=("$etc/Config.ini" "$data/Korvane.db3" "$data/Korvane.db3-wal" "$data/Korvane.db3-shm")
apt-get install -y -q --no-install-recommends "$deb" > /dev/null
plant "${targets[@]}"
apt-get install -y -q --no-install-recommends --reinstall "$deb" > "$out" 2>&1
canary_intact "la reinstalación"
named "$out" "${targets[@]}"
dpkg-reconfigure korvane-direct > "$out" 2>&1
canary_intact "dpkg-reconfigure"
named "$out" "${targets[@]}"
apt-get remove -y -q korvane-direct > /dev/null
canary_intact "remove"
[ -L "$etc/Config.ini" ] || fail "remove tocó el enlace del operador"
apt-get purge -y -q korvane-direct > /dev/null
canary_intact "purge"
[ ! -e "$etc" ] && [ ! -e "$data" ] || fail "purge dejó los datos"
echo "reinstalación, dpkg-reconfigure, remove y purge: el archivo de root sigue intacto"

say "Desde la versión 1.2.0 (en $old, datos enlazados desde allí)"
# That release as it shipped: its files under /opt, its own maintainer
# scripts, which made the links Config.ini and db there.
earlier=$(mktemp -d)
mkdir -p "$earlier/DEBIAN" "$earlier$old/share" "$earlier/usr/bin"
cp "$unpacked$prog/korvane-direct" "$earlier$old/"
cp -r "$unpacked$share/img" "$unpacked$share/alarm" "$unpacked$share/hlp" "$earlier$old/"
cp "$unpacked$share/Korvane.db3" "$earlier$old/share/"
printf '#!/bin/sh\nexec "%s/korvane-direct"\n' "$old" > "$earlier/usr/bin/korvane-direct"
chmod 0755 "$earlier/usr/bin/korvane-direct"
install -m 0755 "$repo/tools/package/earlier/postinst" "$repo/tools/package/earlier/postrm" \
    "$earlier/DEBIAN/"
cat > "$earlier/DEBIAN/control" << CONTROL
Package: korvane-direct
Version: 1.2.0
Architecture: $(dpkg-deb -f "$deb" Architecture)
Maintainer: $(dpkg-deb -f "$deb" Maintainer)
Depends: $(dpkg-deb -f "$deb" Depends)
Description: $(dpkg-deb -f "$deb" Description | head -n 1)
CONTROL
dpkg-deb --root-owner-group -Zgzip -z1 --build "$earlier" "$earlier.deb" > /dev/null
rm -rf "$earlier"
apt-get install -y -q --no-install-recommends "$earlier.deb" > /dev/null
[ "$(readlink "$old/Config.ini")" = "$etc/Config.ini" ] || fail "la versión 1.2.0 no quedó instalada"
printf '[Prueba]\nClave=3\n' >> "$etc/Config.ini"
sqlite3 "$data/Korvane.db3" "insert into Escritura (Fecha,Bit1) values ('2026-01-01 00:00:00','Si')"
plant "$data/Korvane.db3-wal" "$data/Korvane.db3-shm"
apt-get install -y -q --no-install-recommends "$deb" > "$out" 2>&1
rm -f "$earlier.deb"
canary_intact "la actualización desde 1.2.0"
named "$out" "$data/Korvane.db3-wal" "$data/Korvane.db3-shm"
[ "$(dpkg-query -W -f '${Version}' korvane-direct)" = "$(dpkg-deb -f "$deb" Version)" ] ||
    fail "no se actualizó desde 1.2.0"
grep -q '^Clave=3$' "$prog/Config.ini" || fail "la actualización desde 1.2.0 perdió Config.ini"
runuser -u "$user" -- rm -f "$data/Korvane.db3-wal" "$data/Korvane.db3-shm"
[ "$(sqlite3 "$prog/db/Korvane.db3" 'select count(*) from Escritura')" = 1 ] ||
    fail "la actualización desde 1.2.0 perdió la base de datos"
[ ! -e "$old" ] || fail "la actualización desde 1.2.0 dejó $old: $(ls -A "$old")"
mode_is "$run" "1770 root korvane"
apt-get purge -y -q korvane-direct > /dev/null
canary_intact "purge"
echo "actualización desde 1.2.0: datos conservados, $old quitado, el archivo de root intacto"

say "Desde la disposición anterior (Config.ini y db/ junto al ejecutable, carpetas del grupo)"
# Before 1.2.0 the group could write the program's folder and db/: an
# operator planted links there, among the files to move.
getent group korvane > /dev/null || addgroup --system korvane > /dev/null
adduser --quiet "$user" korvane
mkdir -p "$old/db"
printf '[Prueba]\nClave=2\n' > "$old/Config.ini"
sqlite3 "$old/db/Korvane.db3" < "$repo/assets/db/schema.sql" > /dev/null
sqlite3 "$old/db/Korvane.db3" "insert into Escritura (Fecha,Bit1) values ('2026-01-01 00:00:00','Si')"
chgrp -R korvane "$old"
chmod 2775 "$old" "$old/db"
chmod 0664 "$old/Config.ini" "$old/db/Korvane.db3"
plant "$old/db/Korvane.db3-wal" "$old/db/Korvane.db3-shm"
apt-get install -y -q --no-install-recommends "$deb" > "$out" 2>&1
canary_intact "la mudanza desde la disposición anterior"
named "$out" "$old/db/Korvane.db3-wal" "$old/db/Korvane.db3-shm"
grep -qF "korvane-direct: quedan en $old archivos de una versión anterior que no se movieron: db" "$out" ||
    fail "no se avisó de lo que quedó en $old"
grep -q '^Clave=2$' "$etc/Config.ini" || fail "Config.ini de la disposición anterior no se mudó"
[ "$(sqlite3 "$data/Korvane.db3" 'select count(*) from Escritura')" = 1 ] ||
    fail "la base de datos de la disposición anterior no se mudó"
mode_is "$etc/Config.ini" "660 root korvane"
mode_is "$data/Korvane.db3" "660 root korvane"
# What stayed behind is closed to the group now.
mode_is "$old" "2755 root korvane"
apt-get purge -y -q korvane-direct > /dev/null
canary_intact "purge"
[ ! -e "$etc" ] && [ ! -e "$data" ] && [ ! -e "$run" ] || fail "purge dejó archivos"
rm -rf "$old"
rm -f "$out"
echo "paquete correcto"
