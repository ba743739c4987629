#pragma once

#include <QString>
#include <QtGlobal>

// The record of when the station was logging, in the table Periodos of the
// log database: one row per stretch, from the connect with logging on to the
// disconnect. A stretch cut short by a crash keeps no end; the trend window
// then ends it at the last row stored in it. Failing to write the record
// never stops logging: the trend window just draws that time as before.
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
