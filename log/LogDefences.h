#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

// Every operator of the group may write the log's file and its folder, so
// nothing found there is trusted: every connection of the program opens it
// in SQLite's defensive mode with its schema untrusted (no function with
// side effects runs from a trigger or view of the file), never through a
// link another account left there, and the writer looks for triggers and
// views that are not the program's own, which could drop or forge rows.
namespace LogDefences {

// Opens path with the SQLITE_OPEN_* flags as above. SQLITE_OK with *db set,
// else the code with *db null and *error in words for the operator.
int open(const QString &path, int flags, sqlite3 **db, QString *error);

// The triggers and views of the file on db that the program did not make,
// each as "disparador X (tabla T)" or "vista X"; empty when there are none.
// The program's own trigger counts as its own also after its table was
// renamed (SQLite rewrites the table's name in it).
QStringList foreignObjects(sqlite3 *db);

// The schema's change counter: foreignObjects() need only be asked again
// when it moves. -1 when it cannot be read.
qint64 schemaVersion(sqlite3 *db);

// The operator's words for foreign objects found in the log at path.
QString foreignText(const QStringList &objects, const QString &path);

} // namespace LogDefences
