#pragma once

#include "reports/ReportPainter.h"
#include "reports/ReportRows.h"

// The pages of a report with their rows, in order from the first page
// wanted to the last: the rows come in blocks from the report's reader, the
// next block asked for while the pages of the one before are laid out.
class PageFeed {
public:
    // `blank` gives what every page shows besides its rows.
    PageFeed(ReportRows &rows, int rowsPerPage, int rowsPerBlock, qint64 firstPage, qint64 lastPage,
             const ReportPage &blank);

    // Takes in a block that has come and asks for the next when the rows in
    // hand run short. The read's failure for the operator, empty when none.
    QString readAhead();
    // The next page's rows are in hand.
    bool hasPage() const;
    ReportPage next();
    // Every page was handed out.
    bool atEnd() const { return m_number > m_last; }

private:
    ReportRows &m_rows;
    const int m_perPage, m_block;
    qint64 m_number, m_last;
    ReportPage m_page;
    ResultRows m_buffer;
    bool m_exhausted;
    ReportRows::ReplyPtr m_pending;
    ResultRow m_lastFetched;
};
