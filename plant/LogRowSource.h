#pragma once

#include "log/ReadOnlyLog.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Reads the rows the plant link forwards, in rowid order, through a
// read-only connection of its own: the logger's writes are never held up.
class LogRowSource {
public:
    enum class Table { Lectura, Escritura };
    struct Row {
        qint64 rowid = 0;
        QByteArray payload; // the message for the row
    };

    explicit LogRowSource(QString databasePath) : m_path(std::move(databasePath)) {}
    ~LogRowSource();

    // Opens the file if needed. False with errorString() when it cannot.
    bool open();
    void close();
    QString errorString() const { return m_error; }

    // Up to limit rows with a rowid above after. False on a failed read.
    bool rowsAfter(Table table, qint64 after, int limit, std::vector<Row> &out);
    // The highest rowid of the table (0 when empty); -1 on failure.
    qint64 lastRowid(Table table);

private:
    bool prepare();

    QString m_path;
    QString m_error;
    ReadOnlyLog m_log;
    struct sqlite3_stmt *m_lectura = nullptr;
    struct sqlite3_stmt *m_escritura = nullptr;
};
