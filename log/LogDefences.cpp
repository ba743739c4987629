#include "log/LogDefences.h"

#include "common/WriteAccess.h"
#include "log/LogLayout.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace LogDefences {
namespace {

// SQLite follows a link to the database by itself and makes its journal,
// write-ahead log and shared-memory file beside the file the link names:
// the links on that way are followed only as WriteAccess allows.
QString refusedLink(const QString &path) {
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink() && hops < 16; ++hops) {
        const QString why = WriteAccess::untrustedLink(info.absoluteFilePath());
        if (!why.isEmpty())
            return why;
        info.setFile(info.symLinkTarget());
    }
    for (const char *tail : {"-wal", "-shm", "-journal"}) {
        const QString why = WriteAccess::untrustedLink(info.absoluteFilePath() + QLatin1String(tail));
        if (!why.isEmpty())
            return why;
    }
    return {};
}

// Names and texts compared as SQLite may have rewritten them: identifiers
// quoted after a rename, blanks as typed.
QByteArray normalized(QByteArray sql) {
    sql.replace('"', "");
    return sql.simplified();
}

// A trigger's statements: what it does, whatever table it hangs on.
QByteArray body(const QByteArray &normalizedSql) {
    const qsizetype at = normalizedSql.indexOf(" BEGIN ");
    return at < 0 ? normalizedSql : normalizedSql.mid(at);
}

bool isOwnTrigger(const QByteArray &name, const QByteArray &sql) {
    for (const LogObject &o : installedLayout())
        if (o.type == "trigger" && o.name.compare(name, Qt::CaseInsensitive) == 0 &&
            body(normalized(o.sql)) == body(normalized(sql)))
            return true;
    return false;
}

QByteArray column(sqlite3_stmt *st, int i) {
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
    return t ? QByteArray(t) : QByteArray();
}

} // namespace

int open(const QString &path, int flags, sqlite3 **db, QString *error) {
    *db = nullptr;
    const QString refused = refusedLink(path);
    if (!refused.isEmpty()) {
        *error = refused;
        return SQLITE_CANTOPEN;
    }
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *error = QString::fromUtf8(*db ? sqlite3_errmsg(*db) : sqlite3_errstr(rc));
        sqlite3_close_v2(*db);
        *db = nullptr;
        return rc;
    }
    // No writing the schema's own pages, no turning the journal off.
    sqlite3_db_config(*db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Triggers and views of the file run only side-effect-free functions.
    sqlite3_exec(*db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

QStringList foreignObjects(sqlite3 *db) {
    QStringList out;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT type, name, tbl_name, sql FROM sqlite_master "
                           "WHERE type IN ('trigger', 'view') ORDER BY type, name",
                           -1, &st, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QByteArray type = column(st, 0), name = column(st, 1), table = column(st, 2);
        if (type == "trigger" && isOwnTrigger(name, column(st, 3)))
            continue;
        out << (type == "view" ? QStringLiteral("vista %1").arg(QString::fromUtf8(name))
                               : QStringLiteral("disparador %1 (tabla %2)")
                                     .arg(QString::fromUtf8(name), QString::fromUtf8(table)));
    }
    sqlite3_finalize(st);
    return out;
}

qint64 schemaVersion(sqlite3 *db) {
    sqlite3_stmt *st = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return version;
}

QString foreignText(const QStringList &objects, const QString &path) {
    return QStringLiteral("La base de datos %1 tiene objetos que el programa no creo: %2. Pueden "
                          "borrar, cambiar o inventar registros sin que se vea. Los registros se "
                          "siguen guardando; pida al administrador que revise el archivo.")
        .arg(path, objects.join(QStringLiteral(", ")));
}

} // namespace LogDefences
