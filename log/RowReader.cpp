/*
 * Pages through a log query's rows over a read-only SQLite connection, in one of two modes chosen
 * by plan(). When the source is keyed and its sort column is among the result columns, blocks come
 * from keyset statements built from selectPart, wherePart and orderPart and cached in
 * m_statements. Each of these statements is bounded by rowid up to the snapshot, so rows stored
 * later stay out. Otherwise one forward cursor runs the source's text, rows are keyed by position,
 * and going back means running it again. setSource must precede every operation, and cancel() may
 * come from another thread, surfacing as ReaderCancelled.
 */
#include "log/RowReader.h"

#include "common/AppError.h"
#include "log/LogDefences.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sqlite3.h>

namespace {

// Parameters shared by the keyset statements.
enum Param { kFrom = 1, kTo = 2, kSnapshot = 3, kOrder = 4, kRowid = 5, kLimit = 6, kOffset = 7 };

// The invalid QVariant returned for NULL is what walk tests with isNull to choose the statements
// for the NULL group.
QVariant columnValue(sqlite3_stmt *stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qint64>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        const int size = sqlite3_column_bytes(stmt, i);
        // The bit columns hold "Si" or "-" in nearly every row: share them.
        static const QVariant si(QStringLiteral("Si")), dash(QStringLiteral("-"));
        if (size == 2 && text[0] == 'S' && text[1] == 'i')
            return si;
        if (size == 1 && text[0] == '-')
            return dash;
        // Decoded with its byte length, so zero bytes inside the text are kept.
        return QString::fromUtf8(text, size);
    }
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                          sqlite3_column_bytes(stmt, i));
    default:
        return {};
    }
}

void bindValue(sqlite3_stmt *stmt, int index, const QVariant &value) {
    // Indices above the statement's highest parameter are skipped, so the shared numbering of
    // Param can be bound to statements that stop short of it.
    if (index > sqlite3_bind_parameter_count(stmt))
        return;
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        sqlite3_bind_null(stmt, index);
        break;
    case QMetaType::LongLong:
    case QMetaType::Int:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
        sqlite3_bind_double(stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because the local array dies at the end of
        // the case.
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

void bindInt(sqlite3_stmt *stmt, int index, qint64 value) {
    if (index <= sqlite3_bind_parameter_count(stmt))
        sqlite3_bind_int64(stmt, index, value);
}

void reverse(ResultRows &rows) {
    std::reverse(rows.begin(), rows.end());
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

RowReader::~RowReader() {
    close();
}

// The number of range rows at which walking the sort column's index pays off is the square root of
// 256 times the table's rows, kept between 20000 and 200000. For 10 million rows this gives about
// 50596; for 100000 rows it gives 5059, which is raised to 20000; a negative count counts as zero.
qint64 RowReader::rangeThreshold(qint64 tableRows) {
    const double balance = std::sqrt(256.0 * double(std::max<qint64>(tableRows, 0)));
    return std::clamp<qint64>(qint64(balance), 20000, 200000);
}

void RowReader::open(const QString &path) {
    sqlite3 *db = nullptr;
    QString text;
    if (LogDefences::open(path, SQLITE_OPEN_READONLY, &db, &text) != SQLITE_OK)
        throw AppError(text);
    sqlite3_busy_timeout(db, 5000);
    // The viewer's texts write their strings in double quotes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    // cancel() reads m_db under the same mutex to interrupt it from another thread.
    std::lock_guard lock(m_jobMutex);
    m_db = db;
    m_path = path;
}

void RowReader::close() {
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    sqlite3_finalize(m_cursor);
    m_cursor = nullptr;
    // The lock keeps cancel() from interrupting a connection while it is being closed.
    std::lock_guard lock(m_jobMutex);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_path.clear();
}

void RowReader::setSource(const RowSource &source) {
    // A file replaced under the connection (a copy put back) is read anew.
    int moved = 0;
    if (m_db && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
        moved)
        close();
    if (!m_db || source.path != m_path) {
        // m_source is emptied so that the comparison below treats any source as new on the
        // reopened file.
        close();
        m_source = {};
        open(source.path);
    }
    // Same rows and same columns keep the cached statements, the cursor and the count.
    if (m_source.sameRows(source) && m_source.columns == source.columns)
        return;
    for (sqlite3_stmt *stmt : std::as_const(m_statements))
        sqlite3_finalize(stmt);
    m_statements.clear();
    sqlite3_finalize(m_cursor);
    m_cursor = nullptr;
    // The cached count belonged to the old rows.
    m_count.reset();
    m_source = source;
    plan();
}

// Decides how the keyset statements reach their rows. With a date range and
// another sort column, SQLite would walk the date index and sort the whole
// range for every block; when the range holds many rows, walking the sort
// column's index and skipping the rows outside the range is far cheaper.
void RowReader::plan() {
    m_orderColumn = -1;
    m_useOrderIndex = false;
    if (!m_source.keyed())
        return;
    // The last column whose name matches the sort column, ignoring case, wins; with no match the
    // forward cursor is used.
    for (int i = 0; i < m_source.columns.size(); ++i)
        if (sameName(m_source.columns[i], m_source.shape->column))
            m_orderColumn = i;
    // The choice matters only for a date range sorted by a column other than Fecha; sorting by
    // Fecha already walks the date index.
    if (m_orderColumn < 0 || !m_source.shape->filtered ||
        sameName(m_source.shape->column, QStringLiteral("Fecha")))
        return;

    // Finds a full (not partial) index on the table whose first column is the sort column; without
    // one there is no index to walk.
    sqlite3_stmt *index = statement(QStringLiteral(
        "SELECT 1 FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
        "WHERE l.partial = 0 AND i.seqno = 0 AND i.name = ?2 COLLATE NOCASE LIMIT 1"));
    bindValue(index, 1, m_source.shape->table);
    bindValue(index, 2, m_source.shape->column);
    const int rc = sqlite3_step(index);
    sqlite3_reset(index);
    if (rc != SQLITE_ROW)
        return;

    // LIMIT stops the count at the threshold, so a huge range is not counted in full; the
    // threshold and table name are spliced into the text, so each pair is a separate cached
    // statement.
    const qint64 threshold = rangeThreshold(m_source.snapshot);
    sqlite3_stmt *range = statement(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 "
                                                   "WHERE Fecha BETWEEN ?1 AND ?2 AND +rowid <= "
                                                   "?3 LIMIT %2)")
                                        .arg(m_source.shape->table)
                                        .arg(threshold));
    bindCommon(range);
    const int step = sqlite3_step(range);
    // fail() always throws, so a failed count never reaches the comparison.
    if (step != SQLITE_ROW) {
        sqlite3_reset(range);
        fail(step);
    }
    // Example: a snapshot of 10 million rows gives a threshold of 50596, and a range holding at
    // least that many rows switches the walk to the sort column's index.
    m_useOrderIndex = sqlite3_column_int64(range, 0) >= threshold;
    sqlite3_reset(range);
}

// Statements are cached by their SQL text until close or a change of source. A reused one is reset
// and its bindings cleared, so no value from its last use reaches the next. Checking for
// cancellation here stops a cancelled job before each new query.
sqlite3_stmt *RowReader::statement(const QString &sql) {
    checkCancelled();
    if (sqlite3_stmt *stmt = m_statements.value(sql)) {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    // fail() throws, so a statement that failed to prepare is never cached.
    if (rc != SQLITE_OK)
        fail(rc);
    m_statements.insert(sql, stmt);
    return stmt;
}

void RowReader::bindCommon(sqlite3_stmt *stmt) {
    // Without a range, ?1 and ?2 stay unbound, and the unfiltered statements do not use them.
    if (m_source.shape && m_source.shape->filtered) {
        bindValue(stmt, kFrom, m_source.shape->from);
        bindValue(stmt, kTo, m_source.shape->to);
    }
    bindInt(stmt, kSnapshot, m_source.snapshot);
}

void RowReader::fail(int rc) {
    // An interrupt, or any failure after cancel(), is reported as cancellation, not as an error.
    if (rc == SQLITE_INTERRUPT || m_cancelled)
        throw ReaderCancelled{};
    throw AppError(QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)));
}

void RowReader::beginJob(quint64 job) {
    std::lock_guard lock(m_jobMutex);
    m_job = job;
    m_cancelled = false;
}

void RowReader::endJob() {
    std::lock_guard lock(m_jobMutex);
    m_job = 0;
}

void RowReader::cancel(quint64 job) {
    std::lock_guard lock(m_jobMutex);
    // Jobs are numbered upward: with no job running, or for a job older than the running one,
    // nothing happens. Example: with job 7 running, cancel(5) is ignored, while cancel(7) or
    // cancel(9) interrupts.
    if (m_job == 0 || m_job > job)
        return;
    m_cancelled = true;
    if (m_db)
        sqlite3_interrupt(m_db);
}

void RowReader::checkCancelled() {
    std::lock_guard lock(m_jobMutex);
    if (m_cancelled)
        throw ReaderCancelled{};
}

// The keyset statements select every column and then rowid, so the last column is the key; the
// sort value is kept in order for the next page's key.
ResultRow RowReader::readRow(sqlite3_stmt *stmt, int valueColumns) {
    ResultRow row;
    row.values.resize(valueColumns);
    for (int i = 0; i < valueColumns; ++i)
        row.values[i] = columnValue(stmt, i);
    if (m_orderColumn >= 0 && m_orderColumn < valueColumns)
        row.order = row.values[m_orderColumn];
    row.key = sqlite3_column_int64(stmt, valueColumns);
    return row;
}

ResultRows RowReader::collect(sqlite3_stmt *stmt, int n) {
    ResultRows rows;
    const int valueColumns = sqlite3_column_count(stmt) - 1;
    int rc = SQLITE_ROW;
    // Stops after n rows even when more remain; rc is then still SQLITE_ROW, which counts as
    // success.
    while (int(rows.size()) < n && (rc = sqlite3_step(stmt)) == SQLITE_ROW)
        rows.append(readRow(stmt, valueColumns));
    sqlite3_reset(stmt); // ends the read, so that the logger's file may move on
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(rc);
    return rows;
}

// ---- keyset paging ----

QString RowReader::selectPart() const {
    // readRow relies on rowid coming after every column of the table.
    return QStringLiteral("SELECT *, rowid FROM ") + m_source.shape->table;
}

// The unary plus on +rowid keeps SQLite from choosing rowid to drive the scan. With
// m_useOrderIndex the same plus goes on Fecha, so the date index is not chosen and the sort
// column's index is walked instead.
QString RowReader::wherePart() const {
    QString where = QStringLiteral(" WHERE ");
    if (m_source.shape->filtered)
        where += m_useOrderIndex ? QStringLiteral("+Fecha BETWEEN ?1 AND ?2 AND ")
                                 : QStringLiteral("Fecha BETWEEN ?1 AND ?2 AND ");
    return where + QStringLiteral("+rowid <= ?3");
}

// rowid breaks ties in the same direction, so each row has exactly one place in the order.
QString RowReader::orderPart(bool descending) const {
    const QString dir = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    return QStringLiteral(" ORDER BY ") + m_source.shape->column + dir + QStringLiteral(", rowid") +
           dir;
}

// The order of a key is the sort column, then the rowid, both in the
// direction asked for; SQLite puts NULL below every value. So, after a key,
// come: the rest of its own group of equal values, the groups beyond it,
// and, going down, the NULL group last. Each part is one index range.
ResultRows RowReader::walk(bool descending, const ResultRow *from, int n) {
    const QString column = m_source.shape->column;
    const QString head = selectPart() + wherePart();
    const QString dir = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    const QString beyond = descending ? QStringLiteral(" < ") : QStringLiteral(" > ");
    const QString byRowid = QStringLiteral(" ORDER BY rowid") + dir;
    const QString limit = QStringLiteral(" LIMIT ?6");

    QStringList parts;
    // The first block: the ordered query from the top.
    if (!from) {
        parts << head + orderPart(descending) + limit;
    } else if (from->order.isNull()) {
        parts << head + QStringLiteral(" AND ") + column + QStringLiteral(" IS NULL AND rowid") +
                     beyond + QStringLiteral("?5") + byRowid + limit;
        if (!descending)
            parts << head + QStringLiteral(" AND ") + column + QStringLiteral(" IS NOT NULL") +
                         orderPart(descending) + limit;
    } else {
        // Example, ascending from value 5 at rowid 12: first the rows of value 5 with rowid above
        // 12, then values above 5.
        parts << head + QStringLiteral(" AND ") + column + QStringLiteral(" = ?4 AND rowid") +
                     beyond + QStringLiteral("?5") + byRowid + limit;
        parts << head + QStringLiteral(" AND ") + column + beyond + QStringLiteral("?4") +
                     orderPart(descending) + limit;
        if (descending)
            parts << head + QStringLiteral(" AND ") + column + QStringLiteral(" IS NULL") +
                         byRowid + limit;
    }

    ResultRows rows;
    // Parts run in order until n rows are gathered, each limited to what is still missing: with n
    // = 100 and 30 from the first part, the second is limited to 70.
    for (const QString &sql : std::as_const(parts)) {
        if (int(rows.size()) >= n)
            break;
        sqlite3_stmt *stmt = statement(sql);
        bindCommon(stmt);
        if (from) {
            bindValue(stmt, kOrder, from->order);
            bindInt(stmt, kRowid, from->key);
        }
        bindInt(stmt, kLimit, n - rows.size());
        rows += collect(stmt, n - int(rows.size()));
    }
    return rows;
}

// ---- forward cursor ----

void RowReader::restart() {
    if (!m_cursor) {
        // The cursor is prepared once per source and then only rewound; positions count from zero.
        checkCancelled();
        const QByteArray utf8 = m_source.text.toUtf8();
        const int rc =
            sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &m_cursor, nullptr);
        if (rc != SQLITE_OK) {
            m_cursor = nullptr;
            fail(rc);
        }
    }
    if (m_cursor)
        sqlite3_reset(m_cursor);
    m_position = 0;
    m_cursorDone = !m_cursor; // an empty text has no rows
    // A source without rows has a known count of zero.
    if (m_cursorDone)
        m_count = 0;
}

bool RowReader::stepInto(ResultRow *row) {
    if (m_cursorDone)
        return false;
    // Cancellation is checked at positions 1023, 2047 and so on, which keeps the mutex out of most
    // steps.
    if ((m_position & 1023) == 1023)
        checkCancelled();
    const int rc = sqlite3_step(m_cursor);
    if (rc == SQLITE_DONE) {
        m_cursorDone = true;
        // Running to the end gives the exact count at no extra cost.
        m_count = m_position;
        sqlite3_reset(m_cursor);
        return false;
    }
    if (rc != SQLITE_ROW) {
        m_cursorDone = true;
        sqlite3_reset(m_cursor);
        // The cursor is rewound and the position zeroed, so the next skip starts it again.
        m_position = 0;
        fail(rc);
    }
    if (row) {
        const int n = sqlite3_column_count(m_cursor);
        row->values.resize(n);
        for (int i = 0; i < n; ++i)
            row->values[i] = columnValue(m_cursor, i);
        // The position is the key that after and before use to resume.
        row->key = m_position;
    }
    ++m_position;
    return true;
}

void RowReader::skipTo(qint64 position) {
    // The cursor only moves forward, so going back runs it again from the start; moving forward
    // steps without reading values.
    if (!m_cursor || position < m_position)
        restart();
    while (m_position < position && stepInto(nullptr)) {
    }
}

ResultRows RowReader::take(int n) {
    ResultRows rows;
    ResultRow row;
    while (int(rows.size()) < n && stepInto(&row))
        rows.append(row);
    return rows;
}

// ---- the operations ----

ResultRows RowReader::first(int n) {
    // Keyed sources walk from the top in the source's direction; other sources rewind the cursor.
    if (m_orderColumn >= 0)
        return walk(m_source.shape->descending, nullptr, n);
    restart();
    return take(n);
}

ResultRows RowReader::last(int n) {
    if (m_orderColumn >= 0) {
        // Walking the opposite way reaches the rows nearest the end first, so the block is
        // reversed back into display order.
        ResultRows rows = walk(!m_source.shape->descending, nullptr, n);
        reverse(rows);
        return rows;
    }
    const qint64 total = count();
    // Example: with 250 rows and n = 100, at(150, 100) gives positions 150 to 249.
    return at(std::max<qint64>(0, total - n), n);
}

ResultRows RowReader::after(const ResultRow &row, int n) {
    if (m_orderColumn >= 0)
        return walk(m_source.shape->descending, &row, n);
    // The cursor resumes just past the row's position.
    skipTo(row.key + 1);
    return take(n);
}

ResultRows RowReader::before(const ResultRow &row, int n) {
    if (m_orderColumn >= 0) {
        ResultRows rows = walk(!m_source.shape->descending, &row, n);
        reverse(rows);
        return rows;
    }
    // Example: key 30 with n = 100 gives start 0 and 30 rows; key 500 gives positions 400 to 499.
    const qint64 start = std::max<qint64>(0, row.key - n);
    skipTo(start);
    return take(int(row.key - start));
}

ResultRows RowReader::at(qint64 offset, int n) {
    if (offset < 0 || n <= 0)
        return {};
    if (m_orderColumn < 0) {
        skipTo(offset);
        return take(n);
    }
    const bool descending = m_source.shape->descending;
    // %1 takes the ORDER BY, so each direction is its own cached statement.
    const QString sql = selectPart() + wherePart() + QStringLiteral("%1 LIMIT ?6 OFFSET ?7");
    // Skipping runs down an index: from whichever end is nearer.
    if (m_count && offset > *m_count / 2) {
        // Example: count 1000, offset 900, n = 50: the reversed query skips 1000 - 900 - 50 = 50
        // rows and takes 50, which reversed are positions 900 to 949; an offset past the end
        // leaves wanted at zero or below and no rows.
        const qint64 wanted = std::min<qint64>(n, *m_count - offset);
        if (wanted <= 0)
            return {};
        sqlite3_stmt *stmt = statement(sql.arg(orderPart(!descending)));
        bindCommon(stmt);
        bindInt(stmt, kLimit, wanted);
        bindInt(stmt, kOffset, *m_count - offset - wanted);
        ResultRows rows = collect(stmt, int(wanted));
        reverse(rows);
        return rows;
    }
    sqlite3_stmt *stmt = statement(sql.arg(orderPart(descending)));
    bindCommon(stmt);
    bindInt(stmt, kLimit, n);
    bindInt(stmt, kOffset, offset);
    return collect(stmt, n);
}

qint64 RowReader::count() {
    if (m_count)
        return *m_count;
    if (m_orderColumn < 0) {
        skipTo(std::numeric_limits<qint64>::max());
        // The cursor's position at its end is the number of rows.
        m_count = m_position;
        return *m_count;
    }
    const QString table = m_source.shape->table;
    // Without a range, the whole table is counted on its smallest index and
    // the rows stored since the set opened are taken off.
    const QString sql =
        m_source.shape->filtered
            ? QStringLiteral("SELECT count(*) FROM %1 WHERE Fecha BETWEEN ?1 AND ?2 AND "
                             "+rowid <= ?3")
                  .arg(table)
            : QStringLiteral("SELECT (SELECT count(*) FROM %1) - (SELECT count(*) FROM %1 "
                             "WHERE rowid > ?3)")
                  .arg(table);
    sqlite3_stmt *stmt = statement(sql);
    bindCommon(stmt);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(stmt);
        fail(rc);
    }
    // The count covers only rows up to the snapshot, as the keyset statements do, and stays cached
    // until the source changes.
    m_count = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    return *m_count;
}
