/*
 * Reads a host's STATE message into a HostState, checking the size, then the JSON form, then each
 * key in turn; every refusal goes through refuse(), which writes the reason only when a place for
 * it was given.
 */
#include "plant/SparkplugState.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

namespace Sparkplug {

namespace {
constexpr qsizetype kMaxStateBytes = 4096;
// Whole numbers up to here are exact in a JSON number (a double).
constexpr double kMaxExact = 9007199254740992.0; // 2^53

std::optional<HostState> refuse(QString *why, const QString &text) {
    if (why)
        *why = text;
    return std::nullopt;
}
} // namespace

std::optional<HostState> decodeState(const QByteArray &json, QString *why) {
    // Checked before parsing, so an oversized message is never parsed.
    if (json.size() > kMaxStateBytes)
        return refuse(
            why,
            QStringLiteral("estado de %1 bytes, más de %2").arg(json.size()).arg(kMaxStateBytes));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(why, QStringLiteral("el estado no es un objeto JSON"));
    const QJsonObject o = doc.object();
    const QJsonValue online = o.value(QStringLiteral("online"));
    if (!online.isBool())
        return refuse(why, QStringLiteral("el estado no dice «online» como verdadero o falso"));
    const QJsonValue timestamp = o.value(QStringLiteral("timestamp"));
    // A missing or non-number timestamp reads as -1 and so fails the range test.
    const double ms = timestamp.toDouble(-1);
    // The floor test refuses fractions: 1.5 fails and 1500 passes, while 2^53 + 2 fails the range.
    if (!timestamp.isDouble() || !(ms >= 0 && ms <= kMaxExact) || std::floor(ms) != ms)
        return refuse(why, QStringLiteral("el estado no trae una «timestamp» en milisegundos"));
    return HostState{online.toBool(), quint64(ms)};
}

} // namespace Sparkplug
