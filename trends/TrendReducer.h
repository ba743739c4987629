#pragma once

#include "trends/TrendData.h"

#include <functional>
#include <optional>
#include <vector>

class ReadOnlyLog;

// Reads a time range of Lectura and reduces it to what a plot of `columns`
// pixel columns can show: every row when they are few, else per column the
// last, lowest and highest value of each analog word and which inputs were
// on and off. Reads the summary tables when the file has them and a column
// spans a minute or more, so that months of rows cost a few thousand reads;
// without them it reads every row of the range (slower, same picture).
struct TrendRequest {
    qint64 from = 0;
    qint64 to = 0;
    bool wholeLog = false; // from the first row to the present
    int columns = 1000;
    qint64 now = 0;
};

namespace TrendReducer {

// Up to this many rows, every row is kept as it is.
constexpr int kExactRows = 10000;

TrendData reduce(ReadOnlyLog &log, const TrendRequest &request,
                 const std::function<bool()> &cancelled = {});

// A logging period as recorded: no end while it runs, or after a crash
// (then `lastRow`, the last row stored in it, ends it).
struct Period {
    qint64 from = 0;
    std::optional<qint64> to;
    std::optional<qint64> lastRow;
};
// The stretches of [from, to] outside every period, up to `now`. The time
// before the first period is not a gap: the log may be older than its record.
std::vector<TrendData::Gap> gaps(const std::vector<Period> &periods, qint64 from, qint64 to,
                                 qint64 now);
// The log's record of when it was logging; nothing for a log without one.
std::vector<Period> readPeriods(ReadOnlyLog &log);

} // namespace TrendReducer
