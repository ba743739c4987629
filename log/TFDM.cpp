#include "log/TFDM.h"

#include "common/AppError.h"
#include "log/LogDefences.h"

#include <sqlite3.h>
#include <unistd.h>

namespace {
// Word1..Word6 of the last row in insertion order: one step down the rowid
// b-tree, however long the table has grown.
constexpr char kLastLectura[] =
    "SELECT Word1,Word2,Word3,Word4,Word5,Word6 FROM Lectura ORDER BY rowid DESC LIMIT 1";
// About 64 MB of write-ahead log between two checkpoints instead of SQLite's
// 1 000 pages. A value is 0..255 and a new row enters each value index at
// the end of its value's run, so the rows of a span dirty the same few
// hundred index pages (and the pages their splits touch) again and again;
// a checkpoint writes each of them to the file once, however many rows
// changed it. With 1 KiB pages a span holds some 6 000 rows (17 hours at the
// shortest period): a stored row writes about 1.3 times the bytes of the
// bare two tables with their date index, against 1.5 times with 20 MB and
// 2.4 times with SQLite's span (bench_bytes_per_row, 1 and 10 million rows).
// Readers find a page in the longer log through its index in shared memory
// (64 KiB per 8 MB of log); after a crash the next open reads the log once.
// The log is reused from its start after each checkpoint, never truncated:
// a synced commit then rewrites blocks the file already has.
constexpr qint64 kCheckpointBytes = 64 * 1024 * 1024;

void setCheckpointSpan(sqlite3 *db) {
    sqlite3_stmt *st = nullptr;
    int pageSize = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        pageSize = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (pageSize > 0)
        sqlite3_wal_autocheckpoint(db, int(kCheckpointBytes / pageSize));
}
} // namespace

TFDM::TFDM()
    : SQLEntrada(*this), LecturaSQL(*this), EscrituraSQL(*this), DLectura(LecturaSQL),
      DEscritura(EscrituraSQL) {}

TFDM::~TFDM() {
    close();
}

void TFDM::ensureOpen(const QString &path) {
    if (Conexion && path != m_path)
        close();
    m_path = path;
    if (Conexion) {
        // SQLite keeps writing to a file that was unlinked or renamed under
        // it; those rows would be lost for good.
        int moved = 0;
        if (sqlite3_file_control(Conexion, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
            moved)
            close();
    }
    openIfClosed();
}

void TFDM::openIfClosed() {
    if (Conexion)
        return;
    if (m_path.isEmpty())
        throw AppError(QStringLiteral("No se indico el archivo de base de datos"));
    sqlite3 *db = nullptr;
    QString text;
    // Read and write only: a missing file is an error, never a new empty file.
    if (LogDefences::open(m_path, SQLITE_OPEN_READWRITE, &db, &text) != SQLITE_OK)
        throw AppError(text);
    // A write-protected file opens read-only without a word. Such a
    // connection could store nothing, and its first use would leave the
    // log's shared-memory file write-protected as well, refusing every write
    // even after the file is writable again: it is closed at once, and the
    // next open tries afresh.
    if (sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        throw ReadOnlyDatabase(QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)));
    }
    sqlite3_busy_timeout(db, m_busyMs);
    // The statements write their strings in double quotes.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    // Write-ahead logging: a window that reads the log for a long while (a
    // sort over years of rows, a report, an export) never holds up the
    // logger's inserts, and an insert never waits for a reader. The mode is
    // kept in the file; where it cannot be set (a folder that refuses the
    // extra files) the file simply stays in its rollback-journal mode.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    setCheckpointSpan(db);
    Conexion = db;
}

void TFDM::setBusyTimeoutMs(int ms) {
    m_busyMs = ms;
    if (Conexion)
        sqlite3_busy_timeout(Conexion, ms);
}

QString TFDM::lastError() const {
    return Conexion ? QString::fromUtf8(sqlite3_errmsg(Conexion)) : QString();
}

std::optional<TFDM::Words> TFDM::lastLectura() {
    openIfClosed();
    if (!m_lectura &&
        sqlite3_prepare_v2(Conexion, kLastLectura, -1, &m_lectura, nullptr) != SQLITE_OK) {
        m_lectura = nullptr;
        throw AppError(lastError());
    }
    const int rc = sqlite3_step(m_lectura);
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_lectura);
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        const QString text = lastError();
        sqlite3_reset(m_lectura);
        throw AppError(text);
    }
    Words words{};
    for (int i = 0; i < 6; ++i)
        words[i] = sqlite3_column_type(m_lectura, i) == SQLITE_INTEGER
                       ? sqlite3_column_int64(m_lectura, i)
                       : kNotAWord;
    // Resetting ends the read, so the next tick sees rows stored meanwhile.
    sqlite3_reset(m_lectura);
    return words;
}

void TFDM::close() {
    if (m_lectura) {
        sqlite3_finalize(m_lectura);
        m_lectura = nullptr;
    }
    if (Conexion) {
        sqlite3_close_v2(Conexion);
        Conexion = nullptr;
    }
}
