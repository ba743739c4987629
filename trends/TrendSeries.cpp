/*
 * Builds the series of the four panels from the running settings, and scales and writes raw words
 * through PanelFormat as the panels do.
 */
#include "trends/TrendSeries.h"

#include "display/PanelFormat.h"
#include "settings/Settings.h"

std::array<TrendSeries, 4> TrendSeries::fromSettings(const RuntimeSettings &settings) {
    std::array<TrendSeries, 4> out;
    for (int p = 0; p < 4; ++p) {
        const RuntimeSettings::Panel &panel = settings.Panels[size_t(p)];
        out[size_t(p)] = {panel.A, panel.B, panel.C, panel.Decimals, panel.Unit.trimmed()};
    }
    return out;
}

std::optional<double> TrendSeries::value(int raw) const {
    if (raw == 0)
        return std::nullopt;
    return PanelFormat::scale(raw, a, b, c);
}

QString TrendSeries::text(double value, QChar decimalPoint) const {
    // Decimals outside 0 to 2 are written with 2; an unformattable value gives empty text.
    const int shown = decimals >= 0 && decimals <= 2 ? decimals : 2;
    return PanelFormat::format(value, shown, decimalPoint).value_or(QString());
}

QString TrendSeries::label(int p) const {
    const QString name = QStringLiteral("Valor %1").arg(p);
    return unit.isEmpty() ? name : name + QStringLiteral(" (") + unit + u')';
}
