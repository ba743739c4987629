/*
 * Writes rows of the Periodos table straight into the log file with sqlite3, opening a new
 * connection for each call. begin() creates the table if needed, inserts a row with no Fin and
 * keeps its rowid; end() sets Fin on that row and clears the rowid. open() is true while a rowid
 * is kept.
 */
#include "tests/support/LoggingPeriods.h"

#include <QDateTime>
#include <QFile>
#include <sqlite3.h>

namespace {

// A write waits up to a second for a lock held by another connection to the same file.
constexpr int kBusyMs = 1000;

struct Db {
    sqlite3 *db = nullptr;
    explicit Db(const QString &path) {
        // Opened without SQLITE_OPEN_CREATE, so the file must already exist; on failure db is null
        // and every exec() returns false.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK) {
            sqlite3_close_v2(db);
            db = nullptr;
            return;
        }
        sqlite3_busy_timeout(db, kBusyMs);
    }
    ~Db() { sqlite3_close_v2(db); }
    // Binds a as ?1 and b as ?2 only when the statement has that many parameters. It returns true
    // only when the statement ran to SQLITE_DONE.
    bool exec(const QByteArray &sql, const QByteArray &a = {}, qint64 b = 0) {
        sqlite3_stmt *s = nullptr;
        if (!db || sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) != SQLITE_OK)
            return false;
        if (sqlite3_bind_parameter_count(s) >= 1)
            sqlite3_bind_text(s, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(s) >= 2)
            sqlite3_bind_int64(s, 2, b);
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        return rc == SQLITE_DONE;
    }
};

} // namespace

const char *LoggingPeriods::createSql() {
    return "CREATE TABLE IF NOT EXISTS Periodos (Inicio TEXT NOT NULL, Fin TEXT)";
}

QString LoggingPeriods::now() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool LoggingPeriods::begin(const QString &when) {
    if (open())
        return true;
    Db db(m_path);
    if (!db.exec(createSql()) ||
        !db.exec("INSERT INTO Periodos (Inicio, Fin) VALUES (?1, NULL)", when.toUtf8()))
        return false;
    // The rowid has to be read on this connection before it closes.
    m_rowid = sqlite3_last_insert_rowid(db.db);
    return true;
}

bool LoggingPeriods::end(const QString &when) {
    if (!open())
        return true;
    // The rowid is cleared before the update, so a failed update still leaves no stretch open.
    const qint64 rowid = std::exchange(m_rowid, 0);
    Db db(m_path);
    return db.exec("UPDATE Periodos SET Fin = ?1 WHERE rowid = ?2", when.toUtf8(), rowid);
}
