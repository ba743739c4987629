#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// The messages of the plant link, as compact JSON. Topics are
// <prefix>/<station>/<leaf>.
namespace PlantPayloads {

QByteArray topic(const QString &prefix, const QString &station, const char *leaf);

QByteArray online(const QString &version);
QByteArray offline();

// What the station shows now: published retained on "vivo".
struct Live {
    bool conectado = false;
    bool sinRespuesta = false;
    std::array<int, 16> entradas{};
    std::array<qint64, 6> palabras{};
    struct Value {
        int panel = 0;
        QString titulo;
        std::optional<double> valor; // none while the panel shows no number
        QString unidad;
        bool operator==(const Value &) const = default;
    };
    std::vector<Value> valores; // one per enabled panel
    bool operator==(const Live &) const = default;
};
QByteArray live(const Live &state, const QDateTime &when);

// A stored Fecha ("yyyy-mm-dd hh:mm:ss", local time) as ISO-8601 UTC; empty
// when it is not such a date.
QString utcOf(const QString &fecha);
QString utcNow(const QDateTime &when);

// Bits as stored ("Si" is on, anything else off); words may be NULL.
QByteArray lectura(qint64 rowid, const QString &fecha, const std::array<bool, 16> &bits,
                   const std::array<std::optional<qint64>, 6> &words);
QByteArray comando(qint64 rowid, const QString &fecha, const std::array<bool, 8> &bits);

} // namespace PlantPayloads
