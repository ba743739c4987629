// Bytes the process writes to the disk (/proc/self/io write_bytes: the log,
// its write-ahead log and the checkpoints) per Lectura row stored one commit
// at a time, as the logger stores them, on a table that already holds many
// rows, for several layouts of the database:
//   plain        the date index only, no summaries, 4 KiB pages (the reference)
//   installed    the shipped schema (1 KiB pages, date and four value
//                indexes, summaries kept by the trigger)
//   4k pages     the shipped schema with SQLite's default 4 KiB pages
//   no values    the shipped schema without the four value indexes
//   4k, no val   both
//   folded       no summary trigger: the summaries folded in once a minute
//                (every 6 rows at 10 s) from a "summarized up to rowid" mark
//   4k, folded   folded with 4 KiB pages
//   512, folded  folded with 512-byte pages (the smallest SQLite has)
//   1k plain     the plain layout with 1 KiB pages
//   ckpt 20k     the shipped schema, checkpoints every 20 000 pages instead
//                of SQLite's 1 000: a value index's new entries land at the
//                end of their value's run, so a longer log between two
//                checkpoints writes each such page once for many rows
//   folded+ckpt  both
// Measure more rows than a checkpoint holds (10 000 or more) for the last two.
// Usage: bench_bytes_per_row [rows already stored=1000000] [rows measured=3000]
//                            [layouts, comma-separated=all] [sync=normal|full]
// "full" syncs the write-ahead log at every commit, as the station does: a
// page of the file system half filled by one commit is written again by the
// next.
#include "log/LogUpgrade.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

namespace {

qint64 writeBytes() {
    QFile f(QStringLiteral("/proc/self/io"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return -1;
}

QByteArray schema() {
    return TestSupport::readFile(TestSupport::sourceDir() + "/assets/db/schema.sql");
}

// The shipped schema with some of its statements left out.
QByteArray without(const QByteArray &sql, const QList<QByteArray> &names) {
    QByteArray out;
    for (const QByteArray &statement : sql.split(';')) {
        bool skip = false;
        for (const QByteArray &n : names)
            skip = skip || statement.contains(n);
        if (!skip && !statement.trimmed().isEmpty())
            out += statement + ';';
    }
    return out;
}

struct Result {
    double bytesPerRow = 0;
    double fileMb = 0;
    int pageSize = 0;
};

bool g_fullSync = false;

// Rows between two folds of the summaries (one minute at the shortest period).
constexpr int kFoldEvery = 6;

Result measure(const QString &dir, const QByteArray &prefix, const QByteArray &ddl, qint64 rows,
               int measured, bool folded) {
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/Korvane.db3"));
    sqlite3 *db = nullptr;
    sqlite3_open(path.constData(), &db);
    sqlite3_exec(db, (prefix + ddl).constData(), nullptr, nullptr, nullptr);
    QString bits;
    for (int n = 1; n <= 16; ++n)
        bits += QStringLiteral(", CASE WHEN (i >> %1) & 1 THEN 'Si' ELSE '-' END").arg(n % 5);
    const QString fill =
        QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < "
                       "%1) INSERT INTO Lectura SELECT datetime('2020-01-01', '+' || (i * 10) || "
                       "' seconds')%2, i % 128, (i / 7) % 256, i % 200, (i * 3) % 256, "
                       "(i / 100) % 256, (i % 5) * 50 FROM s")
            .arg(rows)
            .arg(bits);
    sqlite3_exec(db, fill.toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_stmt *fold[3] = {};
    if (folded) {
        sqlite3_exec(db,
                     "CREATE TABLE LecturaResumenAvance (Hasta INTEGER NOT NULL);"
                     "INSERT INTO LecturaResumenAvance SELECT max(rowid) FROM Lectura",
                     nullptr, nullptr, nullptr);
        const QByteArray minutes = LogUpgrade::summaryUpsert("LecturaMinuto", "Minuto", 16);
        const QByteArray hours = LogUpgrade::summaryUpsert("LecturaHora", "Hora", 13);
        sqlite3_prepare_v2(db, minutes.constData(), -1, &fold[0], nullptr);
        sqlite3_prepare_v2(db, hours.constData(), -1, &fold[1], nullptr);
        sqlite3_prepare_v2(db, "UPDATE LecturaResumenAvance SET Hasta = ?2", -1, &fold[2], nullptr);
    }
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, g_fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr,
                 nullptr, nullptr);
    ::sync();

    sqlite3_stmt *st = nullptr;
    int pageSize = 0;
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW)
        pageSize = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db,
                       "insert into Lectura values(datetime('2026-01-01', '+' || ?1 || ' "
                       "seconds'),'Si','-','-','-','-','-','-','-','-','Si','-','-','-','-','-',"
                       "'-',?2,?3,?4,?5,?6,?7)",
                       -1, &st, nullptr);
    const qint64 before = writeBytes();
    for (int i = 0; i < measured; ++i) {
        sqlite3_bind_int(st, 1, i * 10);
        sqlite3_bind_int(st, 2, i % 128);
        sqlite3_bind_int(st, 3, (i / 3) % 256);
        sqlite3_bind_int(st, 4, (i * 7) % 256);
        sqlite3_bind_int(st, 5, (i * 13) % 256);
        sqlite3_bind_int(st, 6, (i * 17) % 256);
        sqlite3_bind_int(st, 7, (i * 31) % 256);
        sqlite3_step(st);
        sqlite3_reset(st);
        if (folded && (i + 1) % kFoldEvery == 0) {
            const qint64 top = sqlite3_last_insert_rowid(db);
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (sqlite3_stmt *f : fold) {
                sqlite3_bind_int64(f, 1, top - kFoldEvery);
                sqlite3_bind_int64(f, 2, top);
                if (sqlite3_step(f) != SQLITE_DONE)
                    std::fprintf(stderr, "fold: %s\n", sqlite3_errmsg(db));
                sqlite3_reset(f);
            }
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(st);
    for (sqlite3_stmt *f : fold)
        sqlite3_finalize(f);
    // What the write-ahead log still holds goes to the file too.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    ::sync();
    const qint64 after = writeBytes();
    sqlite3_close(db);
    Result r;
    r.bytesPerRow = double(after - before) / measured;
    r.pageSize = pageSize;
    r.fileMb = QFileInfo(QString::fromLocal8Bit(path)).size() / 1e6;
    QFile::remove(QString::fromLocal8Bit(path));
    return r;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? atoll(argv[1]) : 1000000;
    const int measured = argc > 2 ? atoi(argv[2]) : 3000;
    // On the disk, not a memory file system: write_bytes counts what goes to storage.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bytes-per-row-XXXXXX"));
    const QByteArray full = schema();
    const QList<QByteArray> values = {"Lectura_Word3", "Lectura_Word4", "Lectura_Word5",
                                      "Lectura_Word6"};
    const QByteArray fourK = "PRAGMA page_size=4096;";
    const QByteArray plain =
        without(full, values + QList<QByteArray>{"page_size", "LecturaMinuto", "LecturaHora",
                                                 "LecturaResumen"});
    struct Layout {
        const char *name;
        QByteArray prefix, ddl;
        bool folded = false;
    };
    // The trigger is the schema's last statement.
    const QByteArray noTrigger = full.left(full.indexOf("CREATE TRIGGER"));
    const Layout layouts[] = {
        {"plain", fourK, plain},
        {"installed", {}, full},
        {"4k pages", {}, fourK + without(full, {"page_size"})},
        {"no values", {}, without(full, values)},
        {"4k, no val", {}, fourK + without(full, values + QList<QByteArray>{"page_size"})},
        {"folded", {}, noTrigger, true},
        {"4k, folded", {}, fourK + without(noTrigger, {"page_size"}), true},
        {"512, folded", {}, "PRAGMA page_size=512;" + without(noTrigger, {"page_size"}), true},
        {"1k plain", "PRAGMA page_size=1024;", plain},
        {"ckpt 20k", "PRAGMA wal_autocheckpoint=20000;", full},
        {"folded+ckpt", "PRAGMA wal_autocheckpoint=20000;", noTrigger, true},
    };
    g_fullSync = argc > 4 && QLatin1String(argv[4]) == QLatin1String("full");
    std::printf("bench_bytes_per_row: %s, %d cores, SQLite %s, %lld rows stored, %d measured, "
                "synchronous=%s\n",
                qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount(),
                sqlite3_libversion(), rows, measured, g_fullSync ? "FULL" : "NORMAL");
    double plainBytes = 0;
    QStringList only = argc > 3 ? QString::fromLocal8Bit(argv[3]).split(u',') : QStringList();
    only.removeAll(QStringLiteral("all"));
    for (const Layout &l : layouts) {
        // The plain layout is always measured: the others are given against it.
        if (!only.isEmpty() && plainBytes != 0 && !only.contains(QLatin1String(l.name)))
            continue;
        const Result r = measure(dir.path(), l.prefix, l.ddl, rows, measured, l.folded);
        if (plainBytes == 0)
            plainBytes = r.bytesPerRow;
        std::printf("%-11s %10.0f bytes per row (%.1fx plain)  file %.0f MB, %d-byte pages\n",
                    l.name, r.bytesPerRow, r.bytesPerRow / plainBytes, r.fileMb, r.pageSize);
        std::fflush(stdout);
    }
    return 0;
}
