/*
 * Upgrades a log database in place, in steps that a caller repeats until the work is done. begin
 * compares the file's sqlite_master with the installed layout and queues what is missing. Each
 * step then either merges one chunk of Lectura rows into the per-minute and per-hour summaries or
 * builds one queued index, with the summaries always first. A progress table in the file records
 * how far the summaries got, so a later begin resumes after the last committed step. fail rolls
 * back and decides whether the work may be retried.
 */
#include "log/LogUpgrade.h"

#include "log/LogLayout.h"

#include <QMap>
#include <QSet>
#include <sqlite3.h>

namespace {

// Kept in the file while the summaries are being filled: the last rowid of
// Lectura they hold.
constexpr char kProgress[] = "LecturaResumenAvance";

QSet<QByteArray> namesIn(sqlite3 *db) {
    QSet<QByteArray> names;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT lower(name) FROM sqlite_master", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW)
        names.insert(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return names;
}

qint64 integer(sqlite3 *db, const char *sql, bool *ok = nullptr) {
    sqlite3_stmt *st = nullptr;
    qint64 v = 0;
    const bool good = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                      sqlite3_step(st) == SQLITE_ROW;
    if (good)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    if (ok)
        *ok = good;
    return v;
}

} // namespace

QByteArray LogUpgrade::summaryUpsert(const char *table, const char *key, int width) {
    QByteArray e, si, no;
    for (int n = 1; n <= 16; ++n) {
        // e packs the sixteen inputs into one mask, with bit n-1 set when Bitn is 'Si' and clear
        // when it is anything else or NULL; Bit1 and Bit3 on give 5.
        e += QByteArray(n > 1 ? " | " : "") + "(coalesce(Bit" + QByteArray::number(n) +
             " = 'Si', 0) << " + QByteArray::number(n - 1) + ")";
        const QByteArray mask = QByteArray::number(1 << (n - 1));
        // si keeps each bit that was on in some row of the group, and no keeps each bit that was
        // off in some row. Rows with e = 5 and e = 1 give si = 5, and no has 4 because the second
        // row had Bit3 off.
        si += QByteArray(n > 1 ? " | " : "") + "max(e & " + mask + ")";
        no += QByteArray(n > 1 ? " | " : "") + "max((~e) & " + mask + ")";
    }
    QByteArray sql = "WITH c AS (SELECT rowid AS r, substr(Fecha, 1, " + QByteArray::number(width) +
                     ") AS k, Word3 AS w3, Word4 AS w4, Word5 AS w5, Word6 AS w6, " + e +
                     " AS e FROM Lectura WHERE rowid > ?1 AND rowid <= ?2 AND Fecha IS NOT NULL), "
                     "g AS (SELECT k, count(*) AS n, max(r) AS last";
    for (int w = 3; w <= 6; ++w)
        sql += ", min(nullif(w" + QByteArray::number(w) + ", 0)) AS mn" + QByteArray::number(w);
    for (int w = 3; w <= 6; ++w)
        sql += ", max(nullif(w" + QByteArray::number(w) + ", 0)) AS mx" + QByteArray::number(w);
    // Joining on the group's highest rowid takes Ult and UltEnt from its newest row. WHERE 1 lets
    // SQLite's parser tell where the SELECT ends and the ON CONFLICT clause begins.
    sql += ", " + si + " AS si, " + no + " AS no FROM c GROUP BY k) INSERT INTO " + table + " (" +
           key +
           ", Filas, Ult3, Ult4, Ult5, Ult6, Min3, Min4, Min5, Min6, Max3, Max4, Max5, Max6, Si, "
           "No, UltEnt) SELECT g.k, g.n, c.w3, c.w4, c.w5, c.w6, g.mn3, g.mn4, g.mn5, g.mn6, "
           "g.mx3, g.mx4, g.mx5, g.mx6, g.si, g.no, c.e FROM g JOIN c ON c.r = g.last WHERE 1 "
           "ON CONFLICT (" +
           key + ") DO UPDATE SET Filas = Filas + excluded.Filas";
    for (int w = 3; w <= 6; ++w) {
        const QByteArray n = QByteArray::number(w);
        sql += ", Ult" + n + " = excluded.Ult" + n;
        // SQLite's multi-argument min and max give NULL when either side is NULL, so coalesce
        // falls back to the side that has a value: a stored NULL and a new 7 give 7.
        sql += ", Min" + n + " = coalesce(min(Min" + n + ", excluded.Min" + n + "), Min" + n +
               ", excluded.Min" + n + ")";
        sql += ", Max" + n + " = coalesce(max(Max" + n + ", excluded.Max" + n + "), Max" + n +
               ", excluded.Max" + n + ")";
    }
    sql += ", Si = Si | excluded.Si, No = No | excluded.No, UltEnt = excluded.UltEnt";
    return sql;
}

namespace {

bool run(sqlite3 *db, const QByteArray &sql, qint64 from = -1, qint64 to = -1) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return false;
    if (from >= 0) {
        sqlite3_bind_int64(st, 1, from);
        sqlite3_bind_int64(st, 2, to);
    }
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

} // namespace

// Each call starts from a fresh state. A file with no Lectura table gets no upgrade, and triggers
// and indexes are queued only when their table already exists.
bool LogUpgrade::begin(sqlite3 *db) {
    *this = LogUpgrade();
    const QSet<QByteArray> have = namesIn(db);
    if (!have.contains("lectura"))
        return false;
    for (const LogObject &o : installedLayout()) {
        const QByteArray name = o.name.toLower();
        const bool onTable = have.contains(o.table.toLower());
        if (have.contains(name) || !onTable)
            continue;
        if (o.type == "trigger")
            m_trigger = o.sql;
        else if (o.type == "index")
            m_indexes.push_back(o.sql);
    }
    // The summary tables are made with the trigger's work, in the first step;
    // any other missing table (empty when made) is made with the indexes.
    for (const LogObject &o : installedLayout()) {
        if (o.type != "table" || have.contains(o.name.toLower()))
            continue;
        // Missing plain tables go to the queue's front, ahead of the indexes that may stand on
        // them.
        if (o.name == "LecturaMinuto" || o.name == "LecturaHora")
            m_tables.push_back(o.sql);
        else
            m_indexes.insert(m_indexes.begin(), o.sql);
    }
    m_summary = !m_trigger.isEmpty();
    m_summaryStarted = have.contains(QByteArray(kProgress).toLower());
    m_indexesTotal = m_indexes.size();
    // When an earlier run left its progress table, how far it got is read now, so percent shows it
    // before the first step.
    if (m_summary && m_summaryStarted) {
        m_done = integer(db, (QByteArray("SELECT Hasta FROM ") + kProgress).constData());
        m_top = integer(db, "SELECT coalesce(max(rowid), 0) FROM Lectura");
    }
    m_running = m_summary || !m_indexes.empty();
    return m_running;
}

// Indexes take 30 of the 100 when any are queued. Example: 5000 of 20000 rows summarised and 1 of
// 4 indexes built give int(70 × 0.25) + int(30 × 0.25) = 17 + 7 = 24. The result reaches 100 only
// once nothing runs.
int LogUpgrade::percent() const {
    if (!m_running)
        return 100;
    const int indexShare = m_indexesTotal ? 30 : 0;
    const int summaryShare = 100 - indexShare;
    int p = 0;
    if (!m_summary)
        p = summaryShare;
    else if (m_top > 0)
        p = int(summaryShare * double(m_done) / double(m_top));
    if (m_indexesTotal)
        p += int(indexShare * double(m_indexesTotal - m_indexes.size()) / double(m_indexesTotal));
    return std::min(p, 99);
}

bool LogUpgrade::fail(sqlite3 *db) {
    const int rc = sqlite3_extended_errcode(db) & 0xFF;
    const QString text = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return false; // another connection writes: the next step tries again
    if (rc == SQLITE_INTERRUPT) {
        m_running = false; // the program is closing: the next start goes on
        return false;
    }
    m_error = text;
    m_running = false;
    return false;
}

bool LogUpgrade::summaryStep(sqlite3 *db) {
    // IMMEDIATE takes the write lock at once, so a busy file fails here, before any work, and fail
    // leaves the step to be retried.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(db);
    if (!m_summaryStarted) {
        // Summary tables left without their trigger or progress mark are
        // filled again from the first row.
        for (const char *t : {"LecturaMinuto", "LecturaHora"})
            run(db, QByteArray("DELETE FROM ") + t);
        for (const QByteArray &sql : m_tables)
            if (!run(db, sql))
                return fail(db);
        if (!run(db, QByteArray("CREATE TABLE ") + kProgress + " (Hasta INTEGER NOT NULL)") ||
            !run(db, QByteArray("INSERT INTO ") + kProgress + " VALUES (0)"))
            return fail(db);
    }
    bool ok = false;
    m_done = integer(db, (QByteArray("SELECT Hasta FROM ") + kProgress).constData(), &ok);
    m_top = integer(db, "SELECT coalesce(max(rowid), 0) FROM Lectura");
    if (!ok)
        return fail(db);
    // Example: with 12000 rows the steps reach 5000, 10000 and 12000. With an empty Lectura, to is
    // 0, nothing is merged and the trigger goes in at once.
    const qint64 to = std::min(m_done + kChunk, m_top);
    if (to > m_done && (!run(db, summaryUpsert("LecturaMinuto", "Minuto", 16), m_done, to) ||
                        !run(db, summaryUpsert("LecturaHora", "Hora", 13), m_done, to)))
        return fail(db);
    // The trigger is created in the same transaction that merges the last rows, so no row falls
    // between the last chunk and the trigger.
    const bool last = to >= m_top;
    if (last) {
        // Caught up with the newest row: from now on the trigger keeps them.
        if (!run(db, m_trigger) || !run(db, QByteArray("DROP TABLE ") + kProgress))
            return fail(db);
    } else if (!run(db,
                    QByteArray("UPDATE ") + kProgress + " SET Hasta = " + QByteArray::number(to))) {
        return fail(db);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(db);
    m_summaryStarted = true;
    m_done = to;
    m_summary = !last;
    return true;
}

// At most one unit of work runs per call. An index leaves the queue only after it is built, so a
// busy failure retries the same one.
bool LogUpgrade::step(sqlite3 *db) {
    if (!m_running)
        return false;
    if (m_summary) {
        if (!summaryStep(db))
            return false;
    } else if (!m_indexes.empty()) {
        // One index in one statement: the writer keeps the rows of the
        // ticks meanwhile and stores them right after.
        if (!run(db, m_indexes.front()))
            return fail(db);
        m_indexes.erase(m_indexes.begin());
    }
    m_running = m_summary || !m_indexes.empty();
    return true;
}
