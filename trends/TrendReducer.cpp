/*
 * Reduces a time range of the Lectura table to entries a plot of a given pixel width can draw.
 * reduce calls reduceRows and, only when that ended without error or cancel, adds the gaps found
 * from the Periodos table. reduceRows settles the range, reads the last row before it, and then
 * chooses a source: raw rows, or the minute or hour summary table when the hours hold more than
 * kExactRows rows and a column spans at least a minute or an hour. Every entry is merged through
 * Columns into the pixel column its time falls in. Raw rows are also kept one by one while there
 * are no more than kExactRows of them. The cancel callback is set on the log for the whole
 * reduction and cleared on every return.
 */
#include "trends/TrendReducer.h"

#include "log/ReadOnlyLog.h"
#include "trends/TrendTime.h"

#include <algorithm>
#include <cmath>

namespace TrendReducer {
namespace {

// rowEntry reads these by position: 0 is Fecha, 1 to 16 the inputs, 17 to 20 the four words.
#define KORVANE_ROW_COLUMNS                                                                        \
    "Fecha,Bit1,Bit2,Bit3,Bit4,Bit5,Bit6,Bit7,Bit8,Bit9,Bit10,Bit11,Bit12,Bit13,Bit14,Bit15,"      \
    "Bit16,Word3,Word4,Word5,Word6"
// After the key column at 0, summaryEntry reads Filas at 1, the Ult columns at 2 to 5, Min at 6 to
// 9, Max at 10 to 13, then Si, No and UltEnt at 14, 15 and 16.
#define KORVANE_SUMMARY_COLUMNS                                                                    \
    "Filas,Ult3,Ult4,Ult5,Ult6,Min3,Min4,Min5,Min6,Max3,Max4,Max5,Max6,Si,No,UltEnt"

// The last row strictly before the range, stored as d.before.
constexpr char kBefore[] =
    "SELECT " KORVANE_ROW_COLUMNS " FROM Lectura WHERE Fecha < ?1 ORDER BY Fecha DESC LIMIT 1";
constexpr char kRows[] =
    "SELECT " KORVANE_ROW_COLUMNS " FROM Lectura WHERE Fecha >= ?1 AND Fecha <= ?2 ORDER BY Fecha";
constexpr char kMinutes[] = "SELECT Minuto," KORVANE_SUMMARY_COLUMNS
                            " FROM LecturaMinuto WHERE Minuto >= ?1 AND Minuto <= ?2 "
                            "ORDER BY Minuto";
constexpr char kHours[] = "SELECT Hora," KORVANE_SUMMARY_COLUMNS
                          " FROM LecturaHora WHERE Hora >= ?1 AND Hora <= ?2 ORDER BY Hora";
// The bounds are keys cut to the hour, so every hour the range touches is counted.
constexpr char kRowsEstimate[] =
    "SELECT total(Filas) FROM LecturaHora WHERE Hora >= ?1 AND Hora <= ?2";

// One row of Lectura as an entry; false when its date cannot be read.
bool rowEntry(const Statement &s, TrendEntry &e) {
    int length = 0;
    const char *fecha = s.text(0, length);
    const auto t = TrendTime::parse(fecha, length);
    if (!t)
        return false;
    e = TrendEntry();
    e.t = *t;
    e.rows = 1;
    quint16 on = 0;
    for (int n = 1; n <= 16; ++n) {
        const char *bit = s.text(n, length);
        // Only the exact text "Si" sets an input; any other text leaves it off.
        if (length == 2 && bit[0] == 'S' && bit[1] == 'i')
            on |= quint16(1u << (n - 1));
    }
    // A single row sets each input in exactly one of anyOn and anyOff, so after merging, a bit set
    // in both means that input changed within the column.
    e.anyOn = e.lastInputs = on;
    e.anyOff = quint16(~on);
    for (int k = 0; k < 4; ++k) {
        const int w = s.integer(17 + k);
        e.last[k] = w;
        e.min[k] = e.max[k] = w;
    }
    return true;
}

// One row of a summary table as an entry covering its period.
bool summaryEntry(const Statement &s, TrendEntry &e) {
    int length = 0;
    const char *key = s.text(0, length);
    const auto t = TrendTime::parse(key, length);
    if (!t)
        return false;
    e = TrendEntry();
    e.t = *t;
    e.rows = s.integer(1);
    for (int k = 0; k < 4; ++k) {
        e.last[k] = s.integer(2 + k);
        e.min[k] = s.integer(6 + k); // NULL (every row 0) reads as 0
        e.max[k] = s.integer(10 + k);
    }
    e.anyOn = quint16(s.integer(14));
    e.anyOff = quint16(s.integer(15));
    e.lastInputs = quint16(s.integer(16));
    return true;
}

// A raw 0 counts as no reading, so the minimum skips it: (0, 5) gives 5, (3, 5) gives 3, and (0,
// 0) stays 0.
int lowestNonZero(int a, int b) {
    return a == 0 ? b : b == 0 ? a : std::min(a, b);
}

// Folds a later entry into an earlier one of the same column.
void merge(TrendEntry &into, const TrendEntry &e) {
    // An empty cell takes the first entry whole, so its minimum is never compared against the
    // default.
    if (into.rows == 0) {
        into = e;
        return;
    }
    into.rows += e.rows;
    for (int k = 0; k < 4; ++k) {
        // Last values and inputs come from the later entry, which holds because every query
        // returns its rows in time order.
        into.last[k] = e.last[k];
        into.min[k] = lowestNonZero(into.min[k], e.min[k]);
        into.max[k] = std::max(into.max[k], e.max[k]);
    }
    into.anyOn |= e.anyOn;
    into.anyOff |= e.anyOff;
    into.lastInputs = e.lastInputs;
}

// Entries gathered per pixel column.
class Columns {
public:
    Columns(qint64 from, qint64 to, int count)
        : m_from(from), m_span(double(to - from) / count), m_cells(size_t(count)) {}
    void add(TrendEntry e) {
        // The merged entry then carries the range start as its time.
        if (e.t < m_from)
            e.t = m_from; // a period that starts before the range
        // With a span of 3.6, t = from + 10 gives floor(2.78) = 2. A row at exactly `to` would
        // give count, so the clamp puts it in the last column.
        const auto c = std::clamp<qint64>(qint64(std::floor(double(e.t - m_from) / m_span)), 0,
                                          qint64(m_cells.size()) - 1);
        merge(m_cells[size_t(c)], e);
    }
    std::vector<TrendEntry> take() {
        // Columns that got no entry are left out, so the result is shorter than the column count
        // wherever data is missing.
        std::vector<TrendEntry> out;
        for (auto &cell : m_cells)
            if (cell.rows > 0)
                out.push_back(cell);
        return out;
    }

private:
    qint64 m_from;
    double m_span;
    std::vector<TrendEntry> m_cells;
};

// A prefix of the time's text: 13 characters reach the hour, 16 the minute, to compare with the
// summary tables' keys.
QByteArray key(qint64 t, int length) {
    return TrendTime::text(t).left(length);
}

// Fails the reduction with the library's message, unless it was called off.
void failed(TrendData &d, ReadOnlyLog &log, const std::function<bool()> &cancelled) {
    // A cancelled query also fails, so cancellation is checked first and is not reported as an
    // error.
    if (cancelled && cancelled())
        d.cancelled = true;
    else
        d.error = QStringLiteral("No se pudo leer el registro: ") + log.errorString();
}

} // namespace

namespace {
TrendData reduceRows(ReadOnlyLog &log, const TrendRequest &request,
                     const std::function<bool()> &cancelled);
} // namespace

// Walks the periods in start order, keeping `covered`, the end of the logging known so far. For
// example, periods [100, 200] and [300, open and last], range 0 to 1000, now 500: the second
// start, 300, is past 200, so it gives the gap [200, 300]. The open period then covers up to 500,
// which is also the end, so no gap follows.
std::vector<TrendData::Gap> gaps(const std::vector<Period> &periods, qint64 from, qint64 to,
                                 qint64 now) {
    std::vector<TrendData::Gap> out;
    if (periods.empty())
        return out;
    const qint64 end = std::min(to, now);
    // Starting at the first period's start means the time before it never counts as a gap.
    qint64 covered = periods.front().from; // logged, or unknown, up to here
    for (size_t i = 0; i < periods.size(); ++i) {
        const Period &p = periods[i];
        if (p.from > covered) {
            const qint64 a = std::max(covered, from), b = std::min(p.from, end);
            if (b > a)
                out.push_back({a, b});
        }
        qint64 pEnd = 0;
        if (p.to)
            pEnd = *p.to;
        else if (i + 1 == periods.size())
            pEnd = now; // running now
        else
            pEnd = p.lastRow.value_or(p.from); // cut short by a crash
        // The maximum keeps a period that ends inside an earlier one from moving `covered` back.
        covered = std::max(covered, pEnd);
    }
    // Time after the last period's end, up to the end, is a gap.
    const qint64 a = std::max(covered, from);
    if (end > a)
        out.push_back({a, end});
    return out;
}

// When the Periodos query cannot be prepared, the result is empty. Rows whose start cannot be read
// are skipped, and an unreadable end leaves `to` empty.
std::vector<Period> readPeriods(ReadOnlyLog &log) {
    std::vector<Period> periods;
    Statement s(log, "SELECT Inicio, Fin FROM Periodos ORDER BY Inicio");
    if (!s.ok())
        return periods;
    while (s.step()) {
        int length = 0;
        const char *text = s.text(0, length);
        const auto from = TrendTime::parse(text, length);
        if (!from)
            continue;
        Period p{*from, {}, {}};
        if (!s.isNull(1)) {
            text = s.text(1, length);
            p.to = TrendTime::parse(text, length);
        }
        periods.push_back(p);
    }
    // A period left open before another began was cut short: the last row
    // stored in it ends it.
    for (size_t i = 0; i + 1 < periods.size(); ++i) {
        if (periods[i].to)
            continue;
        // Searches from the open period's start up to the next period's start, compared as text.
        Statement last(log, "SELECT max(Fecha) FROM Lectura WHERE Fecha >= ?1 AND Fecha < ?2");
        last.bind(1, TrendTime::text(periods[i].from));
        last.bind(2, TrendTime::text(periods[i + 1].from));
        int length = 0;
        if (last.step() && !last.isNull(0)) {
            const char *text = last.text(0, length);
            periods[i].lastRow = TrendTime::parse(text, length);
        }
    }
    return periods;
}

// d.from and d.to are taken from the result because wholeLog may have changed them.
TrendData reduce(ReadOnlyLog &log, const TrendRequest &request,
                 const std::function<bool()> &cancelled) {
    TrendData d = reduceRows(log, request, cancelled);
    if (d.error.isEmpty() && !d.cancelled && log.isOpen())
        d.gaps = gaps(readPeriods(log), d.from, d.to, request.now);
    return d;
}

namespace {

TrendData reduceRows(ReadOnlyLog &log, const TrendRequest &request,
                     const std::function<bool()> &cancelled) {
    TrendData d;
    // At least one column, so the span below never divides by zero.
    d.columns = std::max(1, request.columns);
    if (!log.isOpen()) {
        d.error = QStringLiteral("No se pudo abrir la base de datos: ") + log.errorString();
        return d;
    }
    log.setCancel(cancelled);
    // Clears the callback on every return path of this function.
    struct Uncancel {
        ReadOnlyLog &log;
        ~Uncancel() { log.setCancel({}); }
    } uncancel{log};

    d.summaryAvailable = log.hasSummary();
    d.from = request.from;
    d.to = request.to;
    if (request.wholeLog) {
        // Two queries: SQLite answers a lone min() or max() with one step
        // down the Fecha index, but both in one query with a full scan.
        Statement first(log, "SELECT min(Fecha) FROM Lectura");
        Statement last(log, "SELECT max(Fecha) FROM Lectura");
        if (!first.step() || !last.step()) {
            failed(d, log, cancelled);
            return d;
        }
        int length = 0;
        const char *text = first.text(0, length);
        const auto oldest = TrendTime::parse(text, length);
        text = last.text(0, length);
        const auto newest = TrendTime::parse(text, length);
        // The range ends at now or at the newest row, whichever is later. It starts at the oldest
        // row, or one day before the end when that cannot be read.
        d.to = std::max(request.now, newest.value_or(request.now));
        d.from = oldest.value_or(d.to - 86400);
    }
    // An empty or reversed range is widened to one second so the span is positive.
    if (d.to <= d.from)
        d.to = d.from + 1;
    d.holdUntil = std::clamp(request.now, d.from, d.to);

    {
        Statement before(log, kBefore);
        before.bind(1, TrendTime::text(d.from));
        TrendEntry e;
        if (before.step() && rowEntry(before, e))
            d.before = e;
        // Checked after the step: finding no earlier row is not a failure.
        if (before.failed()) {
            failed(d, log, cancelled);
            return d;
        }
    }

    // A 30-day range over 1000 columns gives 2592 seconds per column, so with many rows it reads
    // minutes, and from about 42 days on, hours.
    const double span = double(d.to - d.from) / d.columns;
    if (d.summaryAvailable) {
        Statement estimate(log, kRowsEstimate);
        estimate.bind(1, key(d.from, 13));
        estimate.bind(2, key(d.to, 13));
        const bool many = estimate.step() && estimate.integer(0) > kExactRows;
        if (many && span >= 3600)
            d.source = TrendData::Source::Hours;
        else if (many && span >= 60)
            d.source = TrendData::Source::Minutes;
    }

    Columns columns(d.from, d.to, d.columns);
    int sinceCheck = 0;
    if (d.source == TrendData::Source::Rows) {
        Statement rows(log, kRows);
        rows.bind(1, TrendTime::text(d.from));
        rows.bind(2, TrendTime::text(d.to));
        TrendEntry e;
        while (rows.step()) {
            if (!rowEntry(rows, e))
                continue;
            ++d.rows;
            // Rows are kept until the limit is passed, then dropped. Every row is still fed to the
            // columns, so the column form is ready either way.
            if (d.exact) {
                if (d.rows <= kExactRows) {
                    d.entries.push_back(e);
                } else {
                    d.exact = false;
                    d.entries = {};
                }
            }
            columns.add(e);
            // Polls the cancel callback once every 4096 rows.
            if (++sinceCheck == 4096) {
                sinceCheck = 0;
                if (cancelled && cancelled())
                    break;
            }
        }
        // A read stopped by cancel is discarded, not returned in part.
        if (rows.failed() || (cancelled && cancelled())) {
            failed(d, log, cancelled);
            d.entries = {};
            return d;
        }
        if (!d.exact)
            d.entries = columns.take();
        return d;
    }

    const bool hours = d.source == TrendData::Source::Hours;
    const int keyLength = hours ? 13 : 16;
    Statement periods(log, hours ? kHours : kMinutes);
    periods.bind(1, key(d.from, keyLength));
    periods.bind(2, key(d.to, keyLength));
    // Summary entries are merged periods, never single rows.
    d.exact = false;
    TrendEntry e;
    while (periods.step()) {
        if (!summaryEntry(periods, e))
            continue;
        d.rows += e.rows;
        columns.add(e);
    }
    if (periods.failed()) {
        failed(d, log, cancelled);
        return d;
    }
    d.entries = columns.take();
    return d;
}

} // namespace

} // namespace TrendReducer
