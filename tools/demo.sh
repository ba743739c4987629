#!/usr/bin/env bash
# Korvane Direct against a simulated Zelio Logic controller (Macro Dravik).
# Builds <repo>/build when needed, starts the simulator on a pseudo-terminal
# linked at build/bundle/ttyKORVANE, makes Config.ini point COM1 there and
# runs the program. Connect with "Conexión > Conectar". The simulator stops
# when the program ends.
set -euo pipefail

source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/simulator/bundle-env.sh"

korvane_build
if [ ! -x "$KORVANE_EXE" ]; then
    echo "No se encuentra $KORVANE_EXE tras la compilación." >&2
    exit 1
fi

# A local mail sink receives the e-mail notices of inputs 15 and 16.
mail_log="$KORVANE_BUILD/korvane_mail.log"
mail_pid=""
if ! "$KORVANE_PY" -c "import aiosmtpd" 2> /dev/null; then
    echo "Aviso: falta el módulo de Python aiosmtpd (paquete python3-aiosmtpd);" \
        "el buzón local no se inicia y los avisos por correo fallarán." >&2
else
    "$KORVANE_PY" "$KORVANE_REPO/tools/mail-server.py" --port 2525 > "$mail_log" 2>&1 &
    mail_pid=$!
    sleep 0.5
    if ! kill -0 "$mail_pid" 2> /dev/null; then
        echo "Aviso: el buzón local no pudo iniciarse en el puerto 2525:" >&2
        cat "$mail_log" >&2
        mail_pid=""
    fi
fi
# A local MQTT broker receives the plant link's messages.
broker_port=1884
broker_pid=""
if command -v mosquitto > /dev/null; then
    broker_conf="$KORVANE_BUILD/korvane-mosquitto.conf"
    printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" \
        > "$broker_conf"
    [ "$(id -u)" -ne 0 ] || echo "user root" >> "$broker_conf"
    mosquitto -c "$broker_conf" > "$KORVANE_BUILD/korvane-mosquitto.log" 2>&1 &
    broker_pid=$!
    sleep 0.5
    if ! kill -0 "$broker_pid" 2> /dev/null; then
        echo "Aviso: el servidor MQTT local no pudo iniciarse en el puerto $broker_port:" >&2
        cat "$KORVANE_BUILD/korvane-mosquitto.log" >&2
        broker_pid=""
    fi
else
    echo "Aviso: falta mosquitto (paquete mosquitto); el enlace con la planta queda apagado." >&2
fi
control="$KORVANE_BUILD/korvane-sim.ctl"
trap 'korvane_stop_sim; [ -z "$mail_pid" ] || kill "$mail_pid" 2> /dev/null || true; [ -z "$broker_pid" ] || kill "$broker_pid" 2> /dev/null || true; rm -f "$control"' EXIT
korvane_start_sim --demo --control "$control"
korvane_prepare_config

# The demo's Config.ini publishes to the local broker (section [Planta]
# written afresh; every other section stays as it was).
ini="$KORVANE_BUNDLE/Config.ini"
awk 'BEGIN { skip = 0 } /^\[/ { skip = ($0 ~ /^\[[Pp]lanta\]/) } !skip' "$ini" > "$ini.tmp"
if [ -n "$broker_pid" ]; then
    printf '\n[Planta]\nHabilitado=1\nServidor=127.0.0.1\nPuerto=%s\nEstacion=demo\nPrefijo=korvane\n' \
        "$broker_port" >> "$ini.tmp"
fi
mv "$ini.tmp" "$ini"

cat <<EOF
La planta de demostración: los botones arrancan y paran los equipos (el
botón N cambia la entrada N), el nivel, la presión, la temperatura y el
caudal varían solos. Para mover el controlador simulado desde otra terminal:
  echo "in 15 1" > $control     # aviso 1 por correo (llega a $mail_log)
  echo "in 16 1" > $control     # alarma sonora y aviso 2
  echo "in 16 0" > $control     # fin de la alarma
  echo "in 14 1" > $control     # parada de emergencia (lámpara roja)
  echo "mode noise" > $control  # ruido en la línea ("mode normal" para volver)
EOF
if [ -n "$broker_pid" ]; then
    cat <<EOF
El enlace con la planta publica en el servidor MQTT local; para verlo:
  mosquitto_sub -h 127.0.0.1 -p $broker_port -t 'korvane/demo/#' -v
EOF
fi

korvane_sound
echo "Iniciando Korvane Direct. Para leer el equipo: menú Conexión > Conectar."
status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Nota: no hay pantalla (DISPLAY/WAYLAND_DISPLAY vacíos); se ejecuta en un" \
        "servidor X virtual (xvfb-run) y la ventana no se verá." \
        "Para una captura use tools/screenshot.sh."
    xvfb-run -a -s "-screen 0 1280x800x24" "$KORVANE_EXE" || status=$?
else
    "$KORVANE_EXE" || status=$?
fi
exit "$status"
