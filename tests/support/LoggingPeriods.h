#pragma once

#include <QString>
#include <QtGlobal>

// Writes the record of when a station was logging (the table Periodos of the
// log database: one row per stretch, from the connect with logging on to the
// disconnect; no end for a stretch cut short by a crash) straight into a log
// file, as the program's writer does, for the suites that read it back.
class LoggingPeriods {
public:
    explicit LoggingPeriods(QString databasePath) : m_path(std::move(databasePath)) {}
    ~LoggingPeriods() { end(); }

    static const char *createSql();

    // Starts a stretch at `when` ("yyyy-MM-dd HH:mm:ss", local time, as Fecha)
    // unless one is open.
    bool begin(const QString &when = now());
    // Ends the open stretch, if any.
    bool end(const QString &when = now());
    bool open() const { return m_rowid > 0; }

    static QString now();

private:
    QString m_path;
    qint64 m_rowid = 0;
};
