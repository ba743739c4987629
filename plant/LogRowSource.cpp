/*
 * Reads log rows above a given rowid from the Lectura and Escritura tables and turns each row into
 * its message through PlantPayloads. Both statements stay prepared between calls. open reopens the
 * log and prepares them again whenever either one is missing. A failed read closes everything, so
 * the next call starts from a fresh connection. lastRowid uses a one-off statement of its own.
 */
#include "plant/LogRowSource.h"

#include "plant/PlantPayloads.h"

#include <sqlite3.h>

namespace {
QString textOf(sqlite3_stmt *s, int column) {
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    // A NULL column gives an empty QString. The byte count is passed, so the text is not cut at an
    // embedded NUL.
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, column)) : QString();
}
bool isOn(sqlite3_stmt *s, int column) {
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    // Only the exact two bytes "Si" count as on; "si", "SI", NULL or a number read as off.
    return t && sqlite3_column_bytes(s, column) == 2 && t[0] == 'S' && t[1] == 'i';
}
} // namespace

LogRowSource::~LogRowSource() {
    close();
}

void LogRowSource::close() {
    // The statements are finalized before the connection is closed; finalizing a null statement
    // does nothing.
    sqlite3_finalize(m_lectura);
    sqlite3_finalize(m_escritura);
    m_lectura = m_escritura = nullptr;
    m_log.close();
}

bool LogRowSource::open() {
    if (m_log.isOpen() && m_lectura && m_escritura)
        return true;
    // Clears a half-open state, such as an open log with a statement missing, before opening
    // again.
    close();
    if (!m_log.open(m_path)) {
        m_error = m_log.errorString();
        return false;
    }
    if (!prepare()) {
        m_error = m_log.errorString();
        close();
        return false;
    }
    return true;
}

bool LogRowSource::prepare() {
    // ?1 is the rowid to start after and ?2 the row limit. Columns: 0 is rowid, 1 is Fecha, 2 to
    // 17 are the bits and 18 to 23 the words.
    static const char *lectura =
        "SELECT rowid, Fecha, Bit1, Bit2, Bit3, Bit4, Bit5, Bit6, Bit7, Bit8, Bit9, Bit10, "
        "Bit11, Bit12, Bit13, Bit14, Bit15, Bit16, Word1, Word2, Word3, Word4, Word5, Word6 "
        "FROM Lectura WHERE rowid > ?1 ORDER BY rowid LIMIT ?2";
    static const char *escritura =
        "SELECT rowid, Fecha, Bit1, Bit2, Bit3, Bit4, Bit5, Bit6, Bit7, Bit8 "
        "FROM Escritura WHERE rowid > ?1 ORDER BY rowid LIMIT ?2";
    return sqlite3_prepare_v2(m_log.db(), lectura, -1, &m_lectura, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(m_log.db(), escritura, -1, &m_escritura, nullptr) == SQLITE_OK;
}

bool LogRowSource::rowsAfter(Table table, qint64 after, int limit, std::vector<Row> &out) {
    if (!open())
        return false;
    sqlite3_stmt *s = table == Table::Lectura ? m_lectura : m_escritura;
    // The reset before binding clears the previous run of the shared statement.
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, after);
    sqlite3_bind_int(s, 2, limit);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        Row row;
        row.rowid = sqlite3_column_int64(s, 0);
        const QString fecha = textOf(s, 1);
        if (table == Table::Lectura) {
            std::array<bool, 16> bits{};
            for (int n = 0; n < 16; ++n)
                bits[n] = isOn(s, 2 + n);
            // A NULL word stays an empty optional, so a missing value is kept apart from 0.
            std::array<std::optional<qint64>, 6> words;
            for (int n = 0; n < 6; ++n) {
                if (sqlite3_column_type(s, 18 + n) != SQLITE_NULL)
                    words[n] = sqlite3_column_int64(s, 18 + n);
            }
            row.payload = PlantPayloads::lectura(row.rowid, fecha, bits, words);
        } else {
            std::array<bool, 8> bits{};
            for (int n = 0; n < 8; ++n)
                bits[n] = isOn(s, 2 + n);
            row.payload = PlantPayloads::comando(row.rowid, fecha, bits);
        }
        // Rows are appended; out is not cleared, so rows the caller already holds stay in it.
        out.push_back(std::move(row));
    }
    // The read transaction ends here, so that the log's checkpoints go on.
    sqlite3_reset(s);
    // On a failed step, the rows read before the failure remain in out.
    if (rc != SQLITE_DONE) {
        m_error = QString::fromUtf8(sqlite3_errstr(rc));
        close();
        return false;
    }
    return true;
}

qint64 LogRowSource::lastRowid(Table table) {
    if (!open())
        return -1;
    Statement s(m_log, table == Table::Lectura ? "SELECT coalesce(max(rowid), 0) FROM Lectura"
                                               : "SELECT coalesce(max(rowid), 0) FROM Escritura");
    // A failed step here records the error but leaves the connection open.
    if (!s.step()) {
        m_error = m_log.errorString();
        return -1;
    }
    return s.integer64(0);
}
