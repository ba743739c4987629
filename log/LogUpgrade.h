#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

struct sqlite3;

// Brings a log made by an older version (the two tables alone) up to the
// installed layout: the per-minute and per-hour summaries with the trigger
// that keeps them, and the viewer's indexes. Works in short steps, each its
// own transaction, so that the writer stores rows between them; the
// summaries are filled up to the newest row before the trigger goes in, and
// how far they got is kept in the file, so that an interrupted upgrade goes
// on at the next start.
class LogUpgrade {
public:
    // Rows summarised per step.
    static constexpr int kChunk = 5000;

    // What the file on this connection lacks; true when there is work to do.
    bool begin(sqlite3 *db);
    bool running() const { return m_running; }
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    int percent() const;

    // One step. False when the database is busy (try again later) or the
    // upgrade failed (failed(), error(); the file is left as the last step
    // committed it).
    bool step(sqlite3 *db);

    // The rows (?1, ?2] of Lectura merged into one summary table (table,
    // key column, characters of Fecha in the key), as the trigger would
    // have merged them one by one.
    static QByteArray summaryUpsert(const char *table, const char *key, int width);

private:
    bool summaryStep(sqlite3 *db);
    bool fail(sqlite3 *db);

    bool m_running = false;
    bool m_summary = false; // the summaries are still to be filled
    bool m_summaryStarted = false;
    qint64 m_done = 0, m_top = 0;
    QByteArray m_trigger;
    std::vector<QByteArray> m_tables;  // summary tables to create
    std::vector<QByteArray> m_indexes; // indexes (and plain tables) still to build
    size_t m_indexesTotal = 0;
    QString m_error;
};
