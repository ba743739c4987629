/*
 * Keeps at most one block read outstanding and a buffer of rows, and cuts pages from the buffer's
 * front; the reader is asked first from the first page's row, then after the last row fetched.
 */
#include "reports/PageFeed.h"

PageFeed::PageFeed(ReportRows &rows, int rowsPerPage, int rowsPerBlock, qint64 firstPage,
                   qint64 lastPage, const ReportPage &blank)
    : m_rows(rows), m_perPage(rowsPerPage), m_block(rowsPerBlock), m_number(firstPage),
      m_last(lastPage), m_page(blank), m_exhausted(!rows.isOpen()) {
    // With 50 rows a page and first page 3, the first block starts at (3-1)*50 = 100.
    if (!m_exhausted)
        m_pending = m_rows.at((firstPage - 1) * rowsPerPage, rowsPerBlock);
}

QString PageFeed::readAhead() {
    if (m_pending && m_pending->isDone()) {
        if (!m_pending->error.isEmpty())
            return m_pending->error;
        // A block shorter than asked means the reader has no more rows.
        m_exhausted = m_pending->rows.size() < m_block;
        if (!m_pending->rows.isEmpty())
            m_lastFetched = m_pending->rows.last();
        m_buffer += m_pending->rows;
        m_pending.reset();
    }
    if (!m_pending && !m_exhausted && !atEnd() && int(m_buffer.size()) < m_block)
        m_pending = m_rows.after(m_lastFetched, m_block);
    return {};
}

bool PageFeed::hasPage() const {
    return !atEnd() && (int(m_buffer.size()) >= m_perPage || m_exhausted);
}

ReportPage PageFeed::next() {
    // Once the reader has run out, a page may hold fewer rows, or none.
    const int take = std::min<int>(m_perPage, int(m_buffer.size()));
    m_page.number = m_number++;
    m_page.rows = m_buffer.mid(0, take);
    m_buffer.remove(0, take);
    return m_page;
}
