/*
 * Checks the [Planta] settings against what may go into an MQTT topic and what may be sent. Both
 * patterns anchor the whole string: a station is one level, and a prefix is one or more levels
 * joined by single slashes, so an empty prefix fails. unusableReason and invalidReason run the
 * same station check first.
 */
#include "settings/PlantSettings.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace {
const QRegularExpression kLevel(QStringLiteral("^[A-Za-z0-9_-]+$"));
const QRegularExpression kPrefix(QStringLiteral("^[A-Za-z0-9_-]+(/[A-Za-z0-9_-]+)*$"));
} // namespace

bool PlantSettings::validStation(const QString &name) {
    return kLevel.match(name).hasMatch();
}

bool PlantSettings::validPrefix(const QString &prefix) {
    return kPrefix.match(prefix).hasMatch();
}

QString PlantSettings::hostStation() {
    QString host = QSysInfo::machineHostName();
    // Example: host "plc.local" becomes "plc_local", which validStation accepts; a non-ASCII
    // letter also becomes '_'.
    for (QChar &c : host) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!plain)
            c = u'_';
    }
    // An empty host name falls back to a fixed name, so the station level is never empty.
    return host.isEmpty() ? QStringLiteral("estacion") : host;
}

QString PlantSettings::station() const {
    return Estacion.isEmpty() ? hostStation() : Estacion;
}

bool PlantSettings::credentialsInClear() const {
    // Either credential alone counts; TLS on, or the explicit SinCifrar choice, lifts the block.
    return (!Usuario.isEmpty() || !Clave.isEmpty()) && !TLS && !SinCifrar;
}

QString PlantSettings::credentialsInClearText() {
    return QStringLiteral("El usuario y la clave solo se envian con TLS: active \"Conexion segura "
                          "(TLS)\" o marque \"Enviar usuario y clave sin cifrar\"");
}

namespace {
QString stationText() {
    return QStringLiteral("El nombre de la estacion solo admite letras, digitos, - y _");
}
} // namespace

QString PlantSettings::unusableReason() const {
    if (!Estacion.isEmpty() && !validStation(Estacion))
        return stationText();
    if (credentialsInClear())
        return credentialsInClearText();
    return {};
}

QString PlantSettings::invalidReason() const {
    if (!Estacion.isEmpty() && !validStation(Estacion))
        return stationText();
    if (!validPrefix(Prefijo))
        return QStringLiteral("El prefijo solo admite letras, digitos, - y _ separados por /");
    if (Habilitado && Servidor.isEmpty())
        return QStringLiteral("Falta el servidor de la planta");
    return {};
}
