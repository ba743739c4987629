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
    for (QChar &c : host) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                           (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!plain)
            c = u'_';
    }
    return host.isEmpty() ? QStringLiteral("estacion") : host;
}

QString PlantSettings::station() const {
    return Estacion.isEmpty() ? hostStation() : Estacion;
}

bool PlantSettings::credentialsInClear() const {
    return (!Usuario.isEmpty() || !Clave.isEmpty()) && !TLS && !SinCifrar;
}

QString PlantSettings::credentialsInClearText() {
    return QStringLiteral("El usuario y la clave solo se envian con TLS: active \"Conexion segura "
                          "(TLS)\" o marque \"Enviar usuario y clave sin cifrar\"");
}

PlantSettings PlantSettings::read(const ConfigFile &config) {
    const QString s = section();
    PlantSettings p;
    p.Habilitado = config.readInteger(s, QStringLiteral("Habilitado"), 0) == 1;
    p.Servidor = config.readString(s, QStringLiteral("Servidor"), QString()).trimmed();
    const int port = config.readInteger(s, QStringLiteral("Puerto"), 0);
    p.Puerto = port >= 1 && port <= 65535 ? port : 0;
    // A name the link cannot use is kept, never replaced by the host's name:
    // two stations would then share one client id. unusableReason() says so.
    p.Estacion = config.readString(s, QStringLiteral("Estacion"), QString()).trimmed();
    p.Usuario = config.readString(s, QStringLiteral("Usuario"), QString());
    p.Clave = config.readString(s, QStringLiteral("Clave"), QString());
    p.TLS = config.readInteger(s, QStringLiteral("TLS"), 0) == 1;
    p.SinCifrar = config.readInteger(s, QStringLiteral("SinCifrar"), 0) == 1;
    p.CA = config.readString(s, QStringLiteral("CA"), QString()).trimmed();
    p.Prefijo = config.readString(s, QStringLiteral("Prefijo"), defaultPrefix()).trimmed();
    if (!validPrefix(p.Prefijo))
        p.Prefijo = defaultPrefix();
    return p;
}

QList<ConfigFile::Entry> PlantSettings::entries() const {
    const QString s = section();
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return {
        {s, QStringLiteral("Habilitado"), flag(Habilitado)},
        {s, QStringLiteral("Servidor"), Servidor},
        {s, QStringLiteral("Puerto"), Puerto > 0 ? QString::number(Puerto) : QString()},
        {s, QStringLiteral("Estacion"), Estacion},
        {s, QStringLiteral("Usuario"), Usuario},
        {s, QStringLiteral("Clave"), Clave},
        {s, QStringLiteral("TLS"), flag(TLS)},
        {s, QStringLiteral("SinCifrar"), flag(SinCifrar)},
        {s, QStringLiteral("CA"), CA},
        {s, QStringLiteral("Prefijo"), Prefijo},
    };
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
