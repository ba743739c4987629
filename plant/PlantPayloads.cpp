/*
 * Builds the compact JSON bodies and topic names that the plant link publishes. These are the
 * online and offline state messages, the live image, and one message per stored Lectura or Comando
 * row. Each builder fills a QJsonObject and passes it through compact, so every body is a
 * single-line UTF-8 JSON document. Row messages carry the stored local Fecha as given, and beside
 * it the same instant in ISO-8601 UTC from utcOf, or null when Fecha does not parse.
 */
#include "plant/PlantPayloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cmath>

namespace PlantPayloads {

namespace {
QByteArray compact(const QJsonObject &o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}
// An empty string becomes JSON null, so a Fecha that utcOf could not parse yields "ts": null
// rather than an empty string.
QJsonValue dateOrNull(const QString &iso) {
    return iso.isEmpty() ? QJsonValue() : QJsonValue(iso);
}
} // namespace

// For example, prefix planta, station s1 and leaf vivo give the bytes planta/s1/vivo. No part is
// escaped, so a slash inside prefix or station adds a topic level.
QByteArray topic(const QString &prefix, const QString &station, const char *leaf) {
    return (prefix + u'/' + station + u'/' + QLatin1String(leaf)).toUtf8();
}

QByteArray online(const QString &version) {
    return compact({{QStringLiteral("estado"), QStringLiteral("en linea")},
                    {QStringLiteral("version"), version}});
}

QByteArray offline() {
    return compact({{QStringLiteral("estado"), QStringLiteral("fuera de linea")}});
}

QString utcNow(const QDateTime &when) {
    // ISODateWithMs keeps the milliseconds, so after toUTC the live image's ts has the form
    // yyyy-MM-ddTHH:mm:ss.zzzZ.
    return when.toUTC().toString(Qt::ISODateWithMs);
}

QString utcOf(const QString &fecha) {
    // A string without an offset is read in the machine's local time zone, and toUTC then shifts
    // it. Any other shape, such as one without the seconds part, is invalid and gives an empty
    // string.
    const QDateTime local = QDateTime::fromString(fecha, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!local.isValid())
        return {};
    return local.toUTC().toString(Qt::ISODate);
}

QByteArray live(const Live &s, const QDateTime &when) {
    QJsonArray entradas;
    for (int v : s.entradas)
        entradas.append(v);
    QJsonArray palabras;
    for (qint64 w : s.palabras)
        palabras.append(w);
    QJsonArray valores;
    for (const Live::Value &v : s.valores) {
        QJsonValue valor;
        // A missing reading, NaN or infinity leaves valor as a default QJsonValue, which is JSON
        // null, because JSON has no form for non-finite numbers.
        if (v.valor && std::isfinite(*v.valor))
            valor = *v.valor;
        valores.append(QJsonObject{{QStringLiteral("panel"), v.panel},
                                   {QStringLiteral("titulo"), v.titulo},
                                   {QStringLiteral("valor"), valor},
                                   {QStringLiteral("unidad"), v.unidad}});
    }
    return compact({{QStringLiteral("ts"), utcNow(when)},
                    {QStringLiteral("conectado"), s.conectado},
                    {QStringLiteral("sin_respuesta"), s.sinRespuesta},
                    {QStringLiteral("entradas"), entradas},
                    {QStringLiteral("palabras"), palabras},
                    {QStringLiteral("valores"), valores}});
}

QByteArray lectura(qint64 rowid, const QString &fecha, const std::array<bool, 16> &bits,
                   const std::array<std::optional<qint64>, 6> &words) {
    QJsonArray entradas;
    for (bool b : bits)
        entradas.append(b ? 1 : 0);
    QJsonArray palabras;
    for (const auto &w : words)
        palabras.append(w ? QJsonValue(*w) : QJsonValue());
    return compact({{QStringLiteral("id"), rowid},
                    {QStringLiteral("fecha"), fecha},
                    {QStringLiteral("ts"), dateOrNull(utcOf(fecha))},
                    {QStringLiteral("entradas"), entradas},
                    {QStringLiteral("palabras"), palabras}});
}

QByteArray comando(qint64 rowid, const QString &fecha, const std::array<bool, 8> &bits) {
    QJsonArray salidas;
    for (bool b : bits)
        salidas.append(b ? 1 : 0);
    return compact({{QStringLiteral("id"), rowid},
                    {QStringLiteral("fecha"), fecha},
                    {QStringLiteral("ts"), dateOrNull(utcOf(fecha))},
                    {QStringLiteral("salidas"), salidas}});
}

} // namespace PlantPayloads
