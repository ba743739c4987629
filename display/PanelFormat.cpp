/*
 * Turns a raw controller integer into what a value panel shows. scale() applies y = (X * A) / B +
 * C, rounded() cuts the result to 0, 1 or 2 decimals, and read() chooses between a number and the
 * cases that show no number. text() and caption() then render a PanelReading, using format() for
 * numbers, so the stored number and the shown text come from the same rounding.
 */
#include "display/PanelFormat.h"

#include <cmath>
#include <cstdint>

namespace PanelFormat {

std::optional<double> scale(int raw, int a, int b, int c) {
    if (b == 0)
        return std::nullopt;
    // Multiplying as uint32_t wraps modulo 2^32 instead of overflowing int. For example, 65536 *
    // 65536 gives 0, and X=200, A=3, B=2, C=5 gives 600 / 2 + 5 = 305.
    const auto product =
        static_cast<int32_t>(static_cast<uint32_t>(raw) * static_cast<uint32_t>(a));
    return double(product) / double(b) + double(c);
}

std::optional<double> rounded(double value, int decimals) {
    if (decimals < 0 || decimals > 2)
        return std::nullopt;
    const double factor = std::pow(10.0, decimals);
    // Round the decimal text of the value, not its binary neighbour:
    // 12.345 shows as 12.35 with two decimals.
    const double shifted = QString::number(value * factor, 'g', 15).toDouble();
    // std::round goes half away from zero, so -12.345 becomes -12.35.
    const double result = std::round(shifted) / factor;
    return result == 0.0 ? 0.0 : result; // no "-0.0"
}

std::optional<QString> format(double value, int decimals, QChar decimalPoint) {
    const auto r = rounded(value, decimals);
    if (!r)
        return std::nullopt;
    QString text = QString::number(*r, 'f', decimals);
    if (decimalPoint != u'.')
        text.replace(u'.', decimalPoint);
    return text;
}

PanelReading read(int raw, int a, int b, int c, int decimals, const PanelReading &before) {
    PanelReading r;
    // Checked before the divisor, so a raw 0 shows "--" even when B is 0.
    if (raw == 0) {
        r.shows = PanelReading::Shows::NoValue;
        return r;
    }
    const auto value = scale(raw, a, b, c);
    if (!value) {
        r.shows = PanelReading::Shows::DivisorZero;
        return r;
    }
    const auto number = rounded(*value, decimals);
    if (!number)
        return before;
    r.shows = PanelReading::Shows::Number;
    r.number = *number;
    r.decimals = decimals;
    return r;
}

QString text(const PanelReading &reading, QChar decimalPoint) {
    switch (reading.shows) {
    case PanelReading::Shows::Number:
        return format(reading.number, reading.decimals, decimalPoint).value_or(QString());
    case PanelReading::Shows::NoValue:
        return QStringLiteral("--");
    case PanelReading::Shows::DivisorZero:
        return divisorZeroText();
    case PanelReading::Shows::Nothing:
        break;
    }
    return {};
}

QString caption(const PanelReading &reading, const QString &unit, QChar decimalPoint) {
    return text(reading, decimalPoint) + u' ' + unit;
}

} // namespace PanelFormat
