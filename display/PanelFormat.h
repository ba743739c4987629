#pragma once

#include "display/PanelReading.h"

#include <QChar>
#include <QString>
#include <optional>

// Scaling and formatting of the value panels: y = (X * A) / B + C shown with
// 0, 1 or 2 decimals.
namespace PanelFormat {

// X * A as a 32-bit product (wrapping like the controller's word
// arithmetic), divided by B in floating point, plus C. Nothing when B is 0.
std::optional<double> scale(int raw, int a, int b, int c);

// The value rounded half away from zero to 0, 1 or 2 decimals, as its
// decimal text reads (12.345 gives 12.35). Nothing for other decimals.
std::optional<double> rounded(double value, int decimals);

// "0", "0.0" or "0.00" with the given decimal separator and no thousands
// separator, rounded as rounded() does. Nothing for other decimals.
std::optional<QString> format(double value, int decimals, QChar decimalPoint);

// What a panel shows for a raw value: "--" for 0 whatever A, B and C are,
// "Error B=0" for a divisor of 0, else the scaled number; with decimals
// other than 0, 1 or 2 the panel keeps what it showed before.
PanelReading read(int raw, int a, int b, int c, int decimals, const PanelReading &before);

// The panel's text for a reading, without the unit.
QString text(const PanelReading &reading, QChar decimalPoint);
// The text, one blank and the unit, as the panel's caption.
QString caption(const PanelReading &reading, const QString &unit, QChar decimalPoint);

// What a panel shows while its divisor is 0.
inline QString divisorZeroText() {
    return QStringLiteral("Error B=0");
}

} // namespace PanelFormat
