/*
 * Finds what holds at a time t: the entry in force, by binary search over entries sorted by t, and
 * the gap that contains t.
 */
#include "trends/TrendData.h"

#include <algorithm>

const TrendEntry *TrendData::at(qint64 t) const {
    // upper_bound returns the first entry strictly later than t, so the one before it is the
    // latest entry with e.t <= t; this needs entries sorted by t.
    const auto after = std::upper_bound(entries.begin(), entries.end(), t,
                                        [](qint64 v, const TrendEntry &e) { return v < e.t; });
    if (after != entries.begin())
        return &*(after - 1);
    return before ? &*before : nullptr;
}

const TrendData::Gap *TrendData::gapAt(qint64 t) const {
    for (const Gap &g : gaps)
        if (t >= g.from && t < g.to)
            return &g;
    return nullptr;
}
