// Bytes the process writes to the disk (/proc/self/io write_bytes: the log,
// its write-ahead log and the checkpoints) per Lectura row stored one commit
// at a time, as the logger stores them, on a table that already holds many
// rows, for several layouts of the database. Each figure is split into what
// the commits write (the write-ahead log) and what the checkpoints write
// (the file), with the write-ahead frames per commit.
//
// The layouts measured on the program's connection are opened as the
// program opens its log (TFDM: write-ahead log, its span between
// checkpoints, SQLite's default synchronous setting, which syncs the log at
// every commit); the others on a bare SQLite connection with SQLite's
// defaults (1 000 pages between checkpoints).
//   plain        the date index only, no summaries, 4 KiB pages, bare
//                connection: the reference
//   installed    the shipped schema on the program's connection
//   bare         the shipped schema on a bare connection: SQLite's span
//   span 20M     the shipped schema, 20 MB between checkpoints (the
//                program's earlier span)
//   no values    the shipped schema without the value indexes
//   4k pages     the shipped schema with SQLite's default 4 KiB pages
//   folded       no summary trigger: the summaries folded in once a minute
//                (every 6 rows at 10 s) from a "summarized up to rowid" mark
//   1k plain     the plain layout with 1 KiB pages, bare connection
// A span holds thousands of rows (some 6 000 with the program's): measure
// several (24 000 rows). The rows already stored are written with the
// layout's indexes in place, as years of logging leave them; a 10 million
// row file takes minutes, so --keep DIR keeps each layout's filled file
// there and later runs start from a copy. --pages prints, for the first
// checkpoint, the frames and distinct pages per row of each table and index.
//
// The file leaves the page cache before the rows are stored: write_bytes
// counts a whole cached block (folio) when a write dirties part of it, and a
// kernel that keeps a copied or sequentially read file in large folios
// (Linux 6.x) would count several times the blocks the disk receives.
//
// Usage: bench_bytes_per_row [rows already stored=1000000] [rows measured=24000]
//                            [layouts, comma-separated=all] [sync=program|normal|full]
//                            [--keep DIR] [--pages]
#include "log/LogUpgrade.h"
#include "log/TFDM.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

qint64 ioCounter(const char *key) {
    QFile f(QStringLiteral("/proc/self/io"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().toLongLong();
    return -1;
}

qint64 writeBytes() {
    return ioCounter("write_bytes:");
}

// The pages of the first frames of a write-ahead log, in order.
QList<quint32> walFrames(const QString &wal, int frames, int pageSize) {
    QList<quint32> pages;
    QFile f(wal);
    if (!f.open(QIODevice::ReadOnly))
        return pages;
    for (int i = 0; i < frames; ++i) {
        f.seek(32 + qint64(i) * (24 + pageSize));
        const QByteArray h = f.read(4);
        if (h.size() < 4)
            break;
        pages.append(quint32(uchar(h[0])) << 24 | quint32(uchar(h[1])) << 16 |
                     quint32(uchar(h[2])) << 8 | quint32(uchar(h[3])));
    }
    return pages;
}

// Frames and distinct pages per row of a span, by the table or index that
// owns them (dbstat; a page the checkpoint has not yet written may still
// show its older owner).
void printOwners(sqlite3 *db, const QList<quint32> &frames, int rows) {
    QHash<quint32, QByteArray> owner;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, pageno FROM dbstat", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        owner.insert(quint32(sqlite3_column_int64(st, 1)),
                     reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    QMap<QByteArray, int> frameCount;
    QMap<QByteArray, QSet<quint32>> distinct;
    for (quint32 p : frames) {
        const QByteArray o = owner.value(p, "(free or new)");
        ++frameCount[o];
        distinct[o].insert(p);
    }
    std::fprintf(stderr, "  span of %d rows: frames per row, distinct pages per row\n", rows);
    for (auto it = frameCount.begin(); it != frameCount.end(); ++it)
        std::fprintf(stderr, "  %-22s %6.2f %6.2f\n", it.key().constData(),
                     double(it.value()) / rows, double(distinct[it.key()].size()) / rows);
}

// For --pages: the write-ahead log of the file measured and its page size.
QString g_walPath;
int g_pageSize = 0;
bool g_pages = false;

QByteArray schema() {
    return TestSupport::readFile(TestSupport::sourceDir() + "/assets/db/schema.sql");
}

// The shipped schema's statements, comments left out.
QList<QByteArray> statements(const QByteArray &sql) {
    QList<QByteArray> out;
    sqlite3 *mem = nullptr;
    sqlite3_open(":memory:", &mem);
    const char *tail = sql.constData();
    const char *const end = tail + sql.size();
    while (tail < end) {
        sqlite3_stmt *st = nullptr;
        const char *start = tail;
        if (sqlite3_prepare_v2(mem, start, int(end - start), &st, &tail) != SQLITE_OK) {
            std::fprintf(stderr, "bench_bytes_per_row: schema: %s\n", sqlite3_errmsg(mem));
            break;
        }
        if (!st) { // only blanks and comments were left
            if (tail == start)
                break;
            continue;
        }
        QByteArray text = sqlite3_sql(st);
        // Strip leading comment lines.
        for (;;) {
            text = text.trimmed();
            if (!text.startsWith("--"))
                break;
            const qsizetype nl = text.indexOf('\n');
            text = nl < 0 ? QByteArray() : text.mid(nl + 1);
        }
        // Statements that create something run here so later ones prepare.
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
        if (!text.isEmpty())
            out << text;
    }
    sqlite3_close(mem);
    return out;
}

// The statements without those that mention any of the names.
QList<QByteArray> without(const QList<QByteArray> &sql, const QList<QByteArray> &names) {
    QList<QByteArray> out;
    for (const QByteArray &statement : sql) {
        bool skip = false;
        for (const QByteArray &n : names)
            skip = skip || statement.contains(n);
        if (!skip)
            out << statement;
    }
    return out;
}

enum class Connection { Program, Bare };

struct Layout {
    const char *name;
    QList<QByteArray> ddl; // the page size pragma first, as the schema has it
    Connection connection = Connection::Program;
    bool folded = false;
    qint64 spanBytes = 0; // another span between checkpoints than the program's
};

struct Result {
    double bytesPerRow = 0, commitBytes = 0, checkpointBytes = 0, framesPerCommit = 0;
    int checkpoints = 0, span = 0, pageSize = 0;
    double fileMb = 0;
};

enum class Sync { Program, Normal, Full };
Sync g_sync = Sync::Program;

// Rows between two folds of the summaries (one minute at the shortest period).
constexpr int kFoldEvery = 6;

bool exec(sqlite3 *db, const QByteArray &sql) {
    char *message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "bench_bytes_per_row: %s\n  in: %.200s\n", message, sql.constData());
    sqlite3_free(message);
    return false;
}

int intPragma(sqlite3 *db, const char *sql) {
    sqlite3_stmt *st = nullptr;
    int v = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return v;
}

// The rows already stored, written with the layout in place (indexes and
// trigger), in one transaction without a journal: what years of logging
// leave, made in minutes.
bool fill(const QString &path, const Layout &layout, qint64 rows) {
    QFile::remove(path);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    bool ok = true;
    for (const QByteArray &s : layout.ddl)
        if (!s.startsWith("PRAGMA journal_mode"))
            ok = ok && exec(db, s);
    QString bits;
    for (int n = 1; n <= 16; ++n)
        bits += QStringLiteral(", CASE WHEN (i >> %1) & 1 THEN 'Si' ELSE '-' END").arg(n % 5);
    const QString rowsSql =
        QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < "
                       "%1) INSERT INTO Lectura SELECT datetime('2020-01-01', '+' || (i * 10) || "
                       "' seconds')%2, i % 128, (i / 7) % 256, i % 200, (i * 3) % 256, "
                       "(i / 100) % 256, (i % 5) * 50 FROM s")
            .arg(rows)
            .arg(bits);
    ok = ok && exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                        "PRAGMA cache_size=-1048576; BEGIN");
    ok = ok && exec(db, rowsSql.toUtf8());
    ok = ok && exec(db, "COMMIT");
    if (ok && layout.folded)
        ok = exec(db, "CREATE TABLE LecturaResumenAvance (Hasta INTEGER NOT NULL);"
                      "INSERT INTO LecturaResumenAvance SELECT max(rowid) FROM Lectura;"
                      "DELETE FROM LecturaMinuto; DELETE FROM LecturaHora;") &&
             exec(db, LogUpgrade::summaryUpsert("LecturaMinuto", "Minuto", 16)
                          .replace("?1", "0")
                          .replace("?2", QByteArray::number(rows))) &&
             exec(db, LogUpgrade::summaryUpsert("LecturaHora", "Hora", 13)
                          .replace("?1", "0")
                          .replace("?2", QByteArray::number(rows)));
    ok = ok && exec(db, "PRAGMA journal_mode=WAL");
    sqlite3_close(db);
    return ok;
}

struct Checkpoints {
    int span = 0;
    qint64 bytes = 0;
    int count = 0;
    qint64 frames = 0, commits = 0;
    int lastFrames = 0;
};

// SQLite's own automatic checkpoint (a passive checkpoint once the
// write-ahead log holds the span), with what it writes counted apart.
int walHook(void *context, sqlite3 *db, const char *name, int frames) {
    auto *c = static_cast<Checkpoints *>(context);
    c->frames += frames - c->lastFrames;
    c->lastFrames = frames;
    ++c->commits;
    if (c->span > 0 && frames >= c->span) {
        if (g_pages) {
            const QList<quint32> pages = walFrames(g_walPath, frames, g_pageSize);
            std::fprintf(stderr, "checkpoint of %d frames, %lld distinct pages", frames,
                         static_cast<long long>(QSet<quint32>(pages.begin(), pages.end()).size()));
            if (c->count == 0) {
                std::fprintf(stderr, "\n");
                printOwners(db, pages, int(c->commits));
            }
        }
        const qint64 before = writeBytes();
        const qint64 wchar = ioCounter("wchar:");
        sqlite3_wal_checkpoint(db, name);
        c->bytes += writeBytes() - before;
        if (g_pages)
            std::fprintf(stderr, ": write_bytes %lld, wchar %lld\n",
                         static_cast<long long>(writeBytes() - before),
                         static_cast<long long>(ioCounter("wchar:") - wchar));
        ++c->count;
        c->lastFrames = 0;
    }
    return SQLITE_OK;
}

Result measure(const QString &path, const Layout &layout, int measured) {
    TFDM fdm;
    sqlite3 *db = nullptr;
    if (layout.connection == Connection::Program) {
        fdm.ensureOpen(path);
        db = fdm.Conexion;
    } else {
        sqlite3_open(QFile::encodeName(path).constData(), &db);
    }
    if (layout.spanBytes > 0)
        sqlite3_wal_autocheckpoint(db, int(layout.spanBytes / intPragma(db, "PRAGMA page_size")));
    if (g_sync != Sync::Program)
        exec(db, g_sync == Sync::Full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    sqlite3_stmt *fold[3] = {};
    if (layout.folded) {
        const QByteArray minutes = LogUpgrade::summaryUpsert("LecturaMinuto", "Minuto", 16);
        const QByteArray hours = LogUpgrade::summaryUpsert("LecturaHora", "Hora", 13);
        sqlite3_prepare_v2(db, minutes.constData(), -1, &fold[0], nullptr);
        sqlite3_prepare_v2(db, hours.constData(), -1, &fold[1], nullptr);
        sqlite3_prepare_v2(db, "UPDATE LecturaResumenAvance SET Hasta = ?2", -1, &fold[2], nullptr);
    }
    g_walPath = path + QStringLiteral("-wal");
    g_pageSize = intPragma(db, "PRAGMA page_size");
    Checkpoints ckpt;
    ckpt.span = intPragma(db, "PRAGMA wal_autocheckpoint");
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_wal_hook(db, walHook, &ckpt);
    ::sync();

    // The logger's own insert.
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(
        db,
        "insert into Lectura (Fecha,bit1,bit2,bit3,bit4,bit5,bit6,bit7,bit8,bit9,bit10,bit11,"
        "bit12,bit13,bit14,bit15,bit16,word1,word2,word3,word4,word5,word6) "
        "values(datetime('2026-01-01', '+' || ?1 || ' seconds'),'Si','-','-','-','-','-','-',"
        "'-','-','Si','-','-','-','-','-','-',?2,?3,?4,?5,?6,?7)",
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
        if (sqlite3_step(st) != SQLITE_DONE)
            std::fprintf(stderr, "insert: %s\n", sqlite3_errmsg(db));
        sqlite3_reset(st);
        if (layout.folded && (i + 1) % kFoldEvery == 0) {
            const qint64 top = sqlite3_last_insert_rowid(db);
            exec(db, "BEGIN");
            for (sqlite3_stmt *f : fold) {
                sqlite3_bind_int64(f, 1, top - kFoldEvery);
                sqlite3_bind_int64(f, 2, top);
                if (sqlite3_step(f) != SQLITE_DONE)
                    std::fprintf(stderr, "fold: %s\n", sqlite3_errmsg(db));
                sqlite3_reset(f);
            }
            exec(db, "COMMIT");
        }
    }
    sqlite3_finalize(st);
    for (sqlite3_stmt *f : fold)
        sqlite3_finalize(f);
    // What the write-ahead log still holds goes to the file too.
    const qint64 lastBefore = writeBytes();
    exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    ckpt.bytes += writeBytes() - lastBefore;
    ::sync();
    const qint64 after = writeBytes();
    Result r;
    r.pageSize = intPragma(db, "PRAGMA page_size");
    sqlite3_wal_hook(db, nullptr, nullptr);
    if (layout.connection == Connection::Bare)
        sqlite3_close(db);
    r.bytesPerRow = double(after - before) / measured;
    r.checkpointBytes = double(ckpt.bytes) / measured;
    r.commitBytes = r.bytesPerRow - r.checkpointBytes;
    r.framesPerCommit = ckpt.commits ? double(ckpt.frames) / ckpt.commits : 0;
    r.checkpoints = ckpt.count;
    r.span = ckpt.span;
    r.fileMb = QFileInfo(path).size() / 1e6;
    return r;
}

// The file leaves the page cache, as after a restart of the machine: the
// kernel's cache keeps a file in blocks (folios) of the size it read or
// wrote them in, and the first write into a block dirties it whole, so what
// a commit costs depends on how the file came into the cache. The program
// then reads what it needs as it runs.
void forget(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

QString keptName(const QString &dir, const Layout &layout, qint64 rows) {
    QByteArray all;
    for (const QByteArray &s : layout.ddl)
        all += s + ';';
    all += layout.folded ? "folded" : "";
    const QByteArray hash =
        QCryptographicHash::hash(all, QCryptographicHash::Sha1).toHex().left(10);
    return dir + QStringLiteral("/%1-%2.db3").arg(rows).arg(QString::fromLatin1(hash));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString keep;
    g_pages = args.removeAll(QStringLiteral("--pages")) > 0;
    const qsizetype k = args.indexOf(QStringLiteral("--keep"));
    if (k >= 0) {
        keep = args.value(k + 1);
        args.remove(k, 2);
        QDir().mkpath(keep);
    }
    const qint64 rows = args.size() > 0 ? args[0].toLongLong() : 1000000;
    const int measured = args.size() > 1 ? args[1].toInt() : 24000;
    QStringList only = args.size() > 2 ? args[2].split(u',') : QStringList();
    only.removeAll(QStringLiteral("all"));
    const QString sync = args.value(3, QStringLiteral("program"));
    g_sync = sync == QLatin1String("full")     ? Sync::Full
             : sync == QLatin1String("normal") ? Sync::Normal
                                               : Sync::Program;

    // On the disk, not a memory file system: write_bytes counts what goes to storage.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bytes-per-row-XXXXXX"));
    const QList<QByteArray> full = statements(schema());
    const QList<QByteArray> values = {"Lectura_Word3", "Lectura_Word4", "Lectura_Word5",
                                      "Lectura_Word6"};
    const QList<QByteArray> summaries = {"LecturaMinuto", "LecturaHora", "LecturaResumen"};
    const QByteArray fourK = "PRAGMA page_size=4096", oneK = "PRAGMA page_size=1024";
    const QList<QByteArray> plain =
        QList<QByteArray>{fourK} +
        without(full, values + summaries + QList<QByteArray>{"page_size"});
    const Layout layouts[] = {
        {"plain", plain, Connection::Bare},
        {"installed", full},
        {"bare", full, Connection::Bare},
        {"span 20M", full, Connection::Program, false, 20 << 20},
        {"no values", without(full, values)},
        {"4k pages", QList<QByteArray>{fourK} + without(full, {"page_size"})},
        {"folded", without(full, {"LecturaResumen"}), Connection::Program, true},
        {"1k plain", QList<QByteArray>{oneK} + plain.mid(1), Connection::Bare},
    };
    std::printf("bench_bytes_per_row: %s, %d cores, SQLite %s, %lld rows stored, %d measured, "
                "synchronous %s\n",
                qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount(),
                sqlite3_libversion(), rows, measured, qPrintable(sync));
    std::printf("%-10s %8s %8s %9s %8s %6s %6s %7s %5s\n", "layout", "B/row", "x plain", "commits",
                "ckpts", "frames", "span", "n ckpt", "MB");
    double plainBytes = 0;
    for (const Layout &l : layouts) {
        // The plain layout is always measured: the others are given against it.
        if (!only.isEmpty() && plainBytes != 0 && !only.contains(QLatin1String(l.name)))
            continue;
        const QString path = dir.filePath(QStringLiteral("Korvane.db3"));
        for (const char *tail : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(tail));
        bool ok = true;
        if (!keep.isEmpty()) {
            const QString kept = keptName(keep, l, rows);
            if (!QFile::exists(kept))
                ok = fill(kept + QStringLiteral(".part"), l, rows) &&
                     QFile::rename(kept + QStringLiteral(".part"), kept);
            ok = ok && QFile::copy(kept, path);
        } else {
            ok = fill(path, l, rows);
        }
        if (!ok) {
            std::fprintf(stderr, "bench_bytes_per_row: %s could not be made\n", l.name);
            return 1;
        }
        ::sync();
        forget(path);
        const Result r = measure(path, l, measured);
        if (plainBytes == 0)
            plainBytes = r.bytesPerRow;
        std::printf("%-10s %8.0f %7.2fx %9.0f %8.0f %6.1f %6d %7d %5.0f\n", l.name, r.bytesPerRow,
                    r.bytesPerRow / plainBytes, r.commitBytes, r.checkpointBytes, r.framesPerCommit,
                    r.span, r.checkpoints, r.fileMb);
        std::fflush(stdout);
        for (const char *tail : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(tail));
    }
    std::printf("(B/row: bytes written per stored row; commits, ckpts: of which by the commits "
                "and by the checkpoints; frames: write-ahead frames per commit; span: frames "
                "between checkpoints; n ckpt: checkpoints during the run)\n");
    return 0;
}
