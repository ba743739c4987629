#!/usr/bin/env bash
# Builds the Debian package from the tests' build folder (only the program,
# with the same flags the tests ran), checks it with lintian, installs it with
# apt (pulling its dependencies), checks who owns what and who may read it,
# starts the installed program under Xvfb as an operator in the groups
# korvane and dialout, checks that the main window appears and that the
# program wrote nothing outside its files, that a killed copy leaves no lock
# for another operator, then that an upgrade keeps Config.ini and the logs,
# that removing the package keeps them and that purging it deletes them. Run
# as root on a machine where the package may be installed for real (CI).
# Usage: tools/package/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?uso: $0 CARPETA_DE_COMPILACION}" && pwd)
dir=/opt/korvane-direct
etc=/etc/korvane-direct
data=/var/lib/korvane-direct
user=operador
user2=operador2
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
cmake -S "$build/.." -B "$build" -DCMAKE_INSTALL_PREFIX="$dir" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON > /dev/null
cmake --build "$build" -j2 --target korvane-direct > /dev/null
rm -f "$build"/korvane-direct_*.deb
(cd "$build" && cpack -G DEB > /dev/null)
deb=$(ls "$build"/korvane-direct_*.deb)
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) kB"
dpkg-deb -f "$deb" Depends
dpkg-deb -f "$deb" Recommends | grep -qw xdg-utils || fail "el paquete no recomienda xdg-utils"

say "Contenido"
# Every file of the package is root's and no one else may write it.
bad=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" || $1 ~ /^.....w/ || $1 ~ /^........w/')
[ -z "$bad" ] || {
    echo "$bad"
    fail "archivos del paquete que no son de root o que otros pueden modificar"
}
# The template database is made from the schema: its tables, no rows.
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
template="$unpacked$dir/share/Korvane.db3"
[ "$(sqlite3 "$template" "select count(*) from sqlite_master where type='table' and name in ('Lectura','Escritura')")" = 2 ] ||
    fail "la plantilla de la base de datos no tiene sus dos tablas"
[ "$(sqlite3 "$template" 'select (select count(*) from Lectura) + (select count(*) from Escritura)')" = 0 ] ||
    fail "la plantilla de la base de datos trae registros"
rm -rf "$unpacked"
echo "plantilla de la base de datos vacía"

say "lintian"
# Tags allowed, each with its reason; any other error fails.
allowed=(
    # The program keeps its files together in one folder, as operators and
    # its help pages know it; /opt is for such add-on programs.
    dir-or-file-in-opt
)
lintian_out=$(lintian -I --tag-display-limit 0 "$deb" 2>&1 || true)
echo "$lintian_out" | grep -v ' dir-or-file-in-opt ' || true
errors=$(echo "$lintian_out" | grep '^E: ' || true)
# The hardening tags are only informational: checked by name.
if echo "$lintian_out" | grep -E ' hardening-no-(bindnow|fortify-functions|relro)'; then
    fail "lintian: el ejecutable no lleva las opciones de endurecimiento de Debian"
fi
for tag in "${allowed[@]}"; do
    errors=$(echo "$errors" | grep -v ": $tag\( \|\$\)" || true)
done
[ -z "$errors" ] || fail "lintian: errores no admitidos"

say "Instalación con apt"
apt-get install -y -q --no-install-recommends "$deb" > /dev/null
[ -x /usr/bin/korvane-direct ] || fail "no hay lanzador en /usr/bin"
[ -f /usr/share/applications/korvane-direct.desktop ] || fail "no hay entrada de escritorio"
[ -f /usr/share/icons/hicolor/48x48/apps/korvane-direct.png ] || fail "no hay icono"
[ -f "$dir/db/Korvane.db3" ] || fail "no hay base de datos"
[ -f /usr/share/doc/korvane-direct/copyright ] || fail "no hay archivo de copyright"
# The program's files are root's, not writable by the group or others; only
# the settings and the log folder are the operators'.
bad=$(find "$dir" -xdev -not -type l \( -not -user root -o -not -group root -o -perm /022 \))
[ -z "$bad" ] || {
    echo "$bad"
    fail "archivos del programa que no son de root o que otros pueden modificar"
}
[ "$(readlink "$dir/Config.ini")" = "$etc/Config.ini" ] || fail "Config.ini no lleva a $etc"
[ "$(readlink "$dir/db")" = "$data" ] || fail "db no lleva a $data"
[ "$(stat -c '%a %U %G' "$etc/Config.ini")" = "660 root korvane" ] ||
    fail "Config.ini: $(stat -c '%a %U %G' "$etc/Config.ini") en vez de 660 root korvane"
[ "$(stat -c '%a %U %G' "$data/Korvane.db3")" = "660 root korvane" ] ||
    fail "Korvane.db3: $(stat -c '%a %U %G' "$data/Korvane.db3") en vez de 660 root korvane"
for d in "$etc" "$data"; do
    [ "$(stat -c '%a %U %G' "$d")" = "2770 root korvane" ] ||
        fail "$d: $(stat -c '%a %U %G' "$d") en vez de 2770 root korvane"
done
# The mail password is not for everyone.
if runuser -u nobody -- cat "$dir/Config.ini" > /dev/null 2>&1; then
    fail "cualquier usuario puede leer Config.ini"
fi
[ "$(sqlite3 "$dir/db/Korvane.db3" "select count(*) from sqlite_master where type='table' and name in ('Lectura','Escritura')")" = 2 ] ||
    fail "la base de datos instalada no tiene sus dos tablas"
[ "$(sqlite3 "$dir/db/Korvane.db3" 'select (select count(*) from Lectura) + (select count(*) from Escritura)')" = 0 ] ||
    fail "la base de datos instalada trae registros"
desktop-file-validate /usr/share/applications/korvane-direct.desktop ||
    fail "la entrada de escritorio no es válida"
# The session start-up entry is shipped for the administrator to copy, never active.
desktop-file-validate /usr/share/korvane-direct/korvane-direct.desktop ||
    fail "la entrada de inicio automático no es válida"
[ ! -e /etc/xdg/autostart/korvane-direct.desktop ] || fail "el inicio automático quedó activo"

say "Arranque como operador, conectado al controlador simulado"
id "$user" > /dev/null 2>&1 || adduser --disabled-password --gecos "" "$user" > /dev/null
adduser --quiet "$user" korvane
adduser --quiet "$user" dialout
# An operator may not move the program's files away.
for f in korvane-direct img hlp share; do
    if runuser -u "$user" -- mv "$dir/$f" "/tmp/korvane-moved-$f" 2> /dev/null; then
        mv "/tmp/korvane-moved-$f" "$dir/$f"
        fail "un operador pudo mover $dir/$f"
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
printf '[Puertos]\nCOM1=%s\n' "$link" >> "$dir/Config.ini"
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
# A temporary folder of the operator's own, where the single-copy mark goes,
# so that a program left running on this machine cannot stand in the way.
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
    -not -path "$dir/*" -not -path "$etc/*" -not -path "$data/*" -not -path "$tmp/PROGRAM_NAME" \
    -not -path '/proc/*' 2> /dev/null || true)
rm -f "$marker"
# The single-copy lock's file stays (the lock itself ended with the process).
[ -e "$tmp/PROGRAM_NAME" ] || fail "no hay archivo de bloqueo en $tmp"
rm -rf "$tmp"
if [ -n "$written" ]; then
    echo "$written"
    fail "el programa escribió fuera de $dir, $etc y $data"
fi
echo "nada escrito fuera de $dir, $etc y $data"

say "Un operador mata su copia: la de otro operador arranca"
# Both in the same sticky temporary folder, as /tmp: the first operator's
# lock file stays there, and must not count once its copy is dead.
id "$user2" > /dev/null 2>&1 || adduser --disabled-password --gecos "" "$user2" > /dev/null
adduser --quiet "$user2" korvane
shared=/tmp/korvane-shared-tmp
rm -rf "$shared"
install -d -m 1777 "$shared"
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
[ -n "$(main_window_of "$first" 30)" ] || fail "la copia del primer operador no mostró su ventana"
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
[ -e "$shared/PROGRAM_NAME" ] || fail "no hay archivo de bloqueo en $shared"
start_as "$user2"
third=$(pid_of "$user2")
[ -n "$(main_window_of "$third" 30)" ] ||
    fail "tras matar la copia del primer operador, la del segundo no arrancó"
echo "la copia del segundo operador arranca tras matar la del primero"
kill -KILL "$third"
kill "$xvfb" 2> /dev/null || true
wait "$xvfb" 2> /dev/null || true
rm -rf "$shared"

say "Actualización: la configuración y los registros se conservan"
printf '[Prueba]\nClave=1\n' >> "$dir/Config.ini"
sqlite3 "$dir/db/Korvane.db3" \
    "insert into Escritura (Fecha,Bit1) values ('2026-01-01 00:00:00','Si')"
apt-get install -y -q --no-install-recommends --reinstall "$deb" > /dev/null
grep -q '^Clave=1$' "$dir/Config.ini" || fail "la actualización reemplazó Config.ini"
[ "$(sqlite3 "$dir/db/Korvane.db3" 'select count(*) from Escritura')" = 1 ] ||
    fail "la actualización reemplazó la base de datos"

say "Desinstalación: se conservan; purga: se borran"
[ "$(stat -c '%a %U %G' "$etc/Config.ini")" = "660 root korvane" ] ||
    fail "la actualización cambió los permisos de Config.ini"
apt-get remove -y -q korvane-direct > /dev/null
[ -f "$etc/Config.ini" ] && [ -f "$data/Korvane.db3" ] || fail "remove borró los datos"
[ ! -e /usr/bin/korvane-direct ] || fail "remove dejó el lanzador"
[ ! -e "$dir" ] || fail "remove dejó $dir: $(ls -A "$dir")"
apt-get purge -y -q korvane-direct > /dev/null
[ ! -e "$etc" ] && [ ! -e "$data" ] || fail "purge dejó los datos"

say "Disposición anterior (Config.ini y db/ junto al ejecutable): se muda"
mkdir -p "$dir/db"
printf '[Prueba]\nClave=2\n' > "$dir/Config.ini"
chmod 0664 "$dir/Config.ini"
sqlite3 "$dir/db/Korvane.db3" < "$repo/assets/db/schema.sql" > /dev/null
sqlite3 "$dir/db/Korvane.db3" "insert into Escritura (Fecha,Bit1) values ('2026-01-01 00:00:00','Si')"
apt-get install -y -q --no-install-recommends "$deb" > /dev/null
grep -q '^Clave=2$' "$etc/Config.ini" || fail "Config.ini de la disposición anterior no se mudó"
[ "$(sqlite3 "$data/Korvane.db3" 'select count(*) from Escritura')" = 1 ] ||
    fail "la base de datos de la disposición anterior no se mudó"
[ -L "$dir/Config.ini" ] && [ -L "$dir/db" ] || fail "faltan los enlaces tras mudar"
[ "$(stat -c '%a %U %G' "$etc/Config.ini")" = "660 root korvane" ] ||
    fail "Config.ini mudado: $(stat -c '%a %U %G' "$etc/Config.ini")"
apt-get purge -y -q korvane-direct > /dev/null
[ ! -e "$dir" ] && [ ! -e "$etc" ] && [ ! -e "$data" ] || fail "purge dejó archivos"
echo "paquete correcto"
