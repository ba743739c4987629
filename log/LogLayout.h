#pragma once

#include <QByteArray>
#include <QList>

// The log's tables, indexes and trigger as the schema the program ships
// (assets/db/schema.sql) makes them: what an older log is brought up to, and
// what the program tells its own objects in a file by.
struct LogObject {
    QByteArray type, name, table, sql;
};

const QList<LogObject> &installedLayout();
