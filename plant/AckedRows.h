#pragma once

#include <QString>

// The last rowid of each log table that the broker has acknowledged, kept in
// a small file beside the database (db/Korvane.planta) so that it survives
// restarts and crashes. The file is replaced whole, never half written; a
// crash between an acknowledgement and the write sends a row twice, never
// skips one.
class AckedRows {
public:
    explicit AckedRows(QString path) : m_path(std::move(path)) {}

    // The file for a database: its name with the extension ".planta".
    static QString pathFor(const QString &databasePath);

    // Reads the file; a missing or unreadable file means nothing was sent.
    void load();
    // Writes the file when something changed since the last write. False
    // with errorString() when it cannot be written.
    bool save();

    qint64 lectura = 0;
    qint64 escritura = 0;

    const QString &path() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    qint64 m_savedLectura = -1;
    qint64 m_savedEscritura = -1;
};
