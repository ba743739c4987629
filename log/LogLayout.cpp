/*
 * Builds, once per process, the objects the shipped schema makes. The schema script from the
 * resources runs in an in-memory SQLite database, and each sqlite_master row becomes a LogObject.
 * An unreadable resource leaves the list empty for the rest of the run.
 */
#include "log/LogLayout.h"

#include "common/Resources.h"

#include <QFile>
#include <sqlite3.h>

const QList<LogObject> &installedLayout() {
    static const QList<LogObject> objects = [] {
        initBuiltinResources();
        QFile file(QStringLiteral(":/db/schema.sql"));
        QList<LogObject> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        sqlite3 *mem = nullptr;
        sqlite3_open(":memory:", &mem);
        sqlite3_exec(mem, file.readAll().constData(), nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(mem, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &st,
                           nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            LogObject o;
            for (int i = 0; i < 4; ++i) {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                QByteArray v = t ? QByteArray(t) : QByteArray();
                (i == 0 ? o.type : i == 1 ? o.name : i == 2 ? o.table : o.sql) = v;
            }
            // Automatic indexes have no SQL text and cannot be made from it, so they are left out.
            if (!o.sql.isEmpty())
                out.append(o);
        }
        sqlite3_finalize(st);
        sqlite3_close(mem);
        return out;
    }();
    return objects;
}
