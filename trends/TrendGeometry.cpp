/*
 * Turns a TrendData reduction into plot geometry against a TimeAxis: step polylines of an analog
 * value, the span of values in a view, the on bands of an input, and round ticks with labels for
 * both axes. Every function reads only the entries and the row held from before the range, so it
 * can be run again for any axis size.
 */
#include "trends/TrendGeometry.h"

#include "trends/TrendTime.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace TrendGeometry {
namespace {

// A polyline that skips repeated points.
void append(QPolygonF &line, double x, double y) {
    // Only consecutive equal points are dropped, compared exactly; a level or envelope that
    // matches the held value adds no vertex.
    if (line.isEmpty() || line.last() != QPointF(x, y))
        line.append(QPointF(x, y));
}

// The entry's lowest and highest scaled value other than a gap.
std::optional<std::pair<double, double>> envelope(const TrendEntry &e, int k,
                                                  const TrendSeries &series) {
    // When either end has no scaled value there is no envelope, so an entry whose rows all held 0
    // draws no stroke.
    const auto lo = series.value(e.min[size_t(k)]);
    const auto hi = series.value(e.max[size_t(k)]);
    if (!lo || !hi)
        return std::nullopt;
    // The scale may map the higher word to the lower value, so the pair is put in order again
    // after scaling.
    return std::make_pair(std::min(*lo, *hi), std::max(*lo, *hi));
}

} // namespace

QList<QPolygonF> steps(const TrendData &data, int k, const TrendSeries &series,
                       const TimeAxis &axis) {
    QList<QPolygonF> out;
    QPolygonF line;
    auto flush = [&] {
        if (!line.isEmpty())
            out.append(line);
        line.clear();
    };
    std::optional<double> held;
    // The first level starts at the range's start, carried over from the row before the range when
    // there is one.
    double heldX = axis.x(double(data.from));
    if (data.before)
        held = series.value(data.before->last[size_t(k)]);
    for (const TrendEntry &e : data.entries) {
        const double x = axis.x(double(e.t));
        // The previous value is drawn level from where it began up to this entry's x, then the
        // entry's own points follow.
        if (held) {
            append(line, heldX, *held);
            append(line, x, *held);
        }
        // Only entries that gather several rows get the vertical min-to-max stroke; for a single
        // row the envelope adds nothing beyond the step.
        if (const auto env = e.rows > 1 ? envelope(e, k, series) : std::nullopt) {
            append(line, x, env->first);
            append(line, x, env->second);
        }
        // A value with no scaled reading closes the current polyline, so the next valid value
        // starts a new one rather than joining across the gap.
        held = series.value(e.last[size_t(k)]);
        if (held)
            append(line, x, *held);
        else
            flush(); // a gap starts here
        heldX = x;
    }
    // The last value is held out to holdUntil, but std::max keeps the end from falling left of the
    // entry's own x when holdUntil maps earlier.
    if (held) {
        const double end = std::max(heldX, axis.x(double(data.holdUntil)));
        append(line, heldX, *held);
        append(line, end, *held);
    }
    flush();
    return out;
}

std::optional<std::pair<double, double>>
valueRange(const TrendData &data, int k, const TrendSeries &series, qint64 from, qint64 to) {
    std::optional<std::pair<double, double>> range;
    auto take = [&](double v) {
        if (!range)
            range = std::make_pair(v, v);
        range->first = std::min(range->first, v);
        range->second = std::max(range->second, v);
    };
    // The value in force where the view starts, then every entry in view.
    if (const TrendEntry *first = data.at(from))
        if (const auto v = series.value(first->last[size_t(k)]))
            take(*v);
    // Entries are sorted by time, so the loop skips those before the view and stops at the first
    // one after it.
    for (const TrendEntry &e : data.entries) {
        if (e.t < from)
            continue;
        if (e.t > to)
            break;
        if (const auto v = series.value(e.last[size_t(k)]))
            take(*v);
        if (const auto env = envelope(e, k, series)) {
            take(env->first);
            take(env->second);
        }
    }
    return range;
}

QList<Band> bands(const TrendData &data, int n, const TimeAxis &axis) {
    // Input n is bit n-1: n = 1 tests 0x0001 and n = 16 tests 0x8000.
    const quint16 bit = quint16(1u << (n - 1));
    QList<Band> out;
    auto add = [&](double x0, double x1, bool partial) {
        // A band that starts within half a pixel of the previous band of the same kind extends it,
        // so neighbouring on entries make one rectangle; solid and partial bands never merge.
        if (!out.isEmpty() && out.last().partial == partial && x0 <= out.last().x1 + 0.5) {
            out.last().x1 = std::max(out.last().x1, x1);
            return;
        }
        out.append({x0, x1, partial});
    };
    bool on = data.before && (data.before->lastInputs & bit);
    double onX = axis.x(double(data.from));
    for (const TrendEntry &e : data.entries) {
        const double x = axis.x(double(e.t));
        if (on)
            add(onX, x, false);
        const bool nowOn = e.lastInputs & bit;
        // On for part of the entry only: a flash that must stay visible.
        if ((e.anyOn & bit) && (e.anyOff & bit) && e.rows > 1 && !nowOn)
            add(x, x + 1, true);
        on = nowOn;
        onX = x;
    }
    // Still on after the last entry: the band runs to holdUntil, and never ends left of where it
    // began.
    if (on)
        add(onX, std::max(onX, axis.x(double(data.holdUntil))), false);
    return out;
}

QList<Tick> timeTicks(const TimeAxis &axis, double minSpacing) {
    static const qint64 kSteps[] = {1,     2,     5,      10,     15,      30,      60,      120,
                                    300,   600,   900,    1800,   3600,    7200,    10800,   21600,
                                    43200, 86400, 172800, 604800, 2592000, 7776000, 31536000};
    // Pixels per second; the first step in kSteps that spans at least minSpacing wins, else the
    // longest. Example: 1000 px over 3600 s is 0.278 px/s; with minSpacing 110, 300 s gives 83 px
    // and fails, 600 s gives 167 px and is chosen. The axis needs to differ from to.
    const double pxPerSecond = axis.width / double(axis.to - axis.from);
    qint64 step = kSteps[std::size(kSteps) - 1];
    for (qint64 s : kSteps)
        if (double(s) * pxPerSecond >= minSpacing) {
            step = s;
            break;
        }
    QList<Tick> out;
    // Rounds from down to a multiple of step, with the double modulo keeping it right for negative
    // times, then steps once forward if it fell before the view. Example: from -7, step 5: -7 % 5
    // = -2, (-2 + 5) % 5 = 3, t = -10, then -5.
    qint64 t = axis.from - ((axis.from % step) + step) % step;
    if (t < axis.from)
        t += step;
    qint64 lastDay = std::numeric_limits<qint64>::min();
    // At most 200 ticks, whatever step was chosen.
    for (; t <= axis.to && out.size() < 200; t += step) {
        // The fixed layout of the text is sliced: characters 8..9, 5..6 and 0..3 rebuild
        // dd/mm/yyyy; 11..18 give hh:mm:ss, or 11..15 hh:mm for steps of a minute or more.
        const QByteArray text = TrendTime::text(t); // yyyy-mm-dd hh:mm:ss
        const QString date =
            QString::fromLatin1(text.mid(8, 2) + '/' + text.mid(5, 2) + '/' + text.left(4));
        QString label;
        if (step >= 86400)
            label = date;
        else {
            label = QString::fromLatin1(step < 60 ? text.mid(11, 8) : text.mid(11, 5));
            // Below a day's step the date goes under the time on the first tick and wherever t /
            // 86400 changes.
            const qint64 day = t / 86400;
            if (day != lastDay)
                label += u'\n' + date;
            lastDay = day;
        }
        out.append({axis.x(double(t)), label});
    }
    return out;
}

QList<double> valueTicks(double lo, double hi, int count) {
    QList<double> out;
    // An empty or inverted range or a count below 1 gives no ticks, which also keeps log10 away
    // from zero and negatives.
    if (!(hi > lo) || count < 1)
        return out;
    // Example: lo 0, hi 7, count 3: raw 2.33, magnitude 1, step 2 since 2.5 exceeds raw, ticks 0,
    // 2, 4, 6.
    const double raw = (hi - lo) / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // The largest round step at most the raw step, so that there are never
    // fewer ticks than asked for.
    double step = magnitude;
    for (double f : {1.0, 2.0, 2.5, 5.0})
        if (f * magnitude <= raw)
            step = f * magnitude;
    // The tolerance lets hi itself be a tick despite summed rounding; a value within it of zero
    // becomes exactly 0 rather than a tiny residue.
    for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-9; v += step)
        out.append(std::abs(v) < step * 1e-9 ? 0.0 : v);
    return out;
}

QStringList valueTickLabels(const QList<double> &ticks, int decimals, QChar decimalPoint) {
    QStringList labels;
    // Decimals grow from the asked count up to 6; labels keep the last try, so at 6 they stand
    // even if still not exact or distinct.
    for (int d = std::max(0, decimals); d <= 6; ++d) {
        labels.clear();
        for (double v : ticks) {
            QString text = QString::number(v, 'f', d);
            if (text.startsWith(u'-') && text.mid(1).toDouble() == 0)
                text.remove(0, 1); // "-0" reads 0
            text.replace(u'.', decimalPoint);
            labels << text;
        }
        // Each label says its tick exactly, so no two read the same.
        bool exact = true;
        // Each tick must come back from its text within a relative 1e-9; example: 2.5 fails at 0
        // decimals, as it prints as a whole number, and passes at 1.
        for (qsizetype i = 0; i < ticks.size() && exact; ++i)
            exact = std::abs(QString::number(ticks[i], 'f', d).toDouble() - ticks[i]) <=
                    1e-9 * std::max(1.0, std::abs(ticks[i]));
        if (exact && QSet<QString>(labels.begin(), labels.end()).size() == labels.size())
            break;
    }
    return labels;
}

} // namespace TrendGeometry
