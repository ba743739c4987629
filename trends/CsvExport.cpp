/*
 * Exports a time range of the Lectura or Escritura log from the SQLite database as
 * semicolon-separated CSV with CRLF line ends, beginning with a UTF-8 byte-order mark and a header
 * line. exportCsv opens the log read-only, binds the range as text times, and writes each row
 * through a 256 KiB buffer into a SafeWrite::Replacement. For Lectura, it also inserts a line for
 * each stretch without logging. The file is committed only when every row has been read and
 * written; it is discarded on cancel or on a read error. CsvExportTask runs exportCsv on a thread
 * of its own and posts progress and the outcome back to its own thread as queued calls. Its
 * m_cancel flag is checked each time progress is reported.
 */
#include "trends/CsvExport.h"

#include "common/SafeWrite.h"
#include "log/ReadOnlyLog.h"
#include "trends/TrendReducer.h"
#include "trends/TrendTime.h"

#include <QPointer>
#include <QThread>
#include <sqlite3.h>

namespace CsvFormat {

// Quotes only text that holds a separator, a quote or a line break, doubling inner quotes: a"b
// becomes "a""b".
QByteArray field(const QByteArray &text) {
    if (!text.contains(';') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    QByteArray quoted = text;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

// The header has Fecha, 16 inputs, 2 registers, 4 unscaled values, 4 series labels and
// Observaciones, which is 28 columns, the same count RowLine writes for each Lectura row.
QByteArray lecturaHeader(const std::array<TrendSeries, 4> &series) {
    QByteArray line = "Fecha";
    for (int n = 1; n <= 16; ++n)
        line += ";Entrada " + QByteArray::number(n);
    // The registers as read: the two of the inputs, then the four values
    // before scaling.
    line += ";Entradas 1 a 8 (registro 0-255);Entradas 9 a 16 (registro 0-255)";
    for (int p = 1; p <= 4; ++p)
        line += ";Valor " + QByteArray::number(p) + " sin escalar (0-255)";
    for (int p = 1; p <= 4; ++p)
        line += ';' + field(series[size_t(p - 1)].label(p).toUtf8());
    return line + ";Observaciones\r\n";
}

// The Escritura header is Fecha and eight outputs, with no Observaciones column.
QByteArray escrituraHeader() {
    QByteArray line = "Fecha";
    for (int n = 1; n <= 8; ++n)
        line += ";Salida " + QByteArray::number(n);
    return line + "\r\n";
}

} // namespace CsvFormat

namespace {

// Column 0 is Fecha, 1 to 16 are the bits and 17 to 22 are Word1 to Word6, the indices RowLine
// reads. The range is inclusive at both ends.
constexpr char kLectura[] =
    "SELECT Fecha,Bit1,Bit2,Bit3,Bit4,Bit5,Bit6,Bit7,Bit8,Bit9,Bit10,Bit11,Bit12,Bit13,Bit14,"
    "Bit15,Bit16,Word1,Word2,Word3,Word4,Word5,Word6 FROM Lectura "
    "WHERE Fecha >= ?1 AND Fecha <= ?2 ORDER BY Fecha";
constexpr char kEscritura[] = "SELECT Fecha,Bit1,Bit2,Bit3,Bit4,Bit5,Bit6,Bit7,Bit8 FROM Escritura "
                              "WHERE Fecha >= ?1 AND Fecha <= ?2 ORDER BY Fecha";

// A null column gives an empty array.
QByteArray columnText(const Statement &s, int column) {
    int length = 0;
    const char *p = s.text(column, length);
    return p ? QByteArray(p, length) : QByteArray();
}

// "Si" is 1, anything else 0; a missing value stays empty.
void appendBit(QByteArray &line, const Statement &s, int column) {
    // The separator is written even for a null value so the columns stay aligned.
    line += ';';
    if (s.isNull(column))
        return;
    int length = 0;
    const char *p = s.text(column, length);
    line += length == 2 && p[0] == 'S' && p[1] == 'i' ? '1' : '0';
}

// The scaled text of a raw word, made once for each word 0..255 (the range
// of a register): formatting is most of an export's work.
class ScaledText {
public:
    ScaledText(const TrendSeries &series, QChar decimalPoint)
        : m_series(series), m_point(decimalPoint) {}
    // Values outside 0..255 are formatted on every call without caching. An empty result, when the
    // series gives no value, is cached like any other text.
    QByteArray operator()(int raw) {
        if (raw < 0 || raw > 255)
            return make(raw);
        if (!m_done[size_t(raw)]) {
            m_texts[size_t(raw)] = make(raw);
            m_done[size_t(raw)] = true;
        }
        return m_texts[size_t(raw)];
    }

private:
    QByteArray make(int raw) const {
        const auto value = m_series.value(raw);
        return value ? m_series.text(*value, m_point).toUtf8() : QByteArray();
    }
    // A reference to the series, so the job's series must outlive this object.
    const TrendSeries &m_series;
    QChar m_point;
    std::array<QByteArray, 256> m_texts;
    std::array<bool, 256> m_done{};
};

// One line per row of the log, as the spreadsheet gets it.
class RowLine {
public:
    // One cache per series, all using the job's decimal point.
    explicit RowLine(const CsvJob &job)
        : m_lectura(job.log == CsvJob::Log::Lectura),
          m_scaled{ScaledText(job.series[0], job.decimalPoint),
                   ScaledText(job.series[1], job.decimalPoint),
                   ScaledText(job.series[2], job.decimalPoint),
                   ScaledText(job.series[3], job.decimalPoint)} {}

    void append(QByteArray &line, const Statement &row, const QByteArray &fecha) {
        line += CsvFormat::field(fecha);
        if (m_lectura)
            appendLectura(line, row);
        else
            appendEscritura(line, row);
        line += "\r\n";
    }

private:
    // The sixteen inputs, the six registers as read, the four values scaled
    // and an empty "Observaciones".
    void appendLectura(QByteArray &line, const Statement &row) {
        for (int n = 1; n <= 16; ++n)
            appendBit(line, row, n);
        for (int w = 1; w <= 6; ++w) {
            line += ';';
            if (!row.isNull(16 + w))
                line += QByteArray::number(row.integer64(16 + w));
        }
        for (int p = 0; p < 4; ++p) {
            line += ';';
            // The scaled values come from Word3 to Word6 (columns 19 to 22): p = 0 reads column
            // 19.
            if (!row.isNull(19 + p))
                line += m_scaled[size_t(p)](row.integer(19 + p));
        }
        // This last separator leaves the Observaciones field empty.
        line += ';';
    }
    static void appendEscritura(QByteArray &line, const Statement &row) {
        for (int n = 1; n <= 8; ++n)
            appendBit(line, row, n);
    }

    bool m_lectura;
    std::array<ScaledText, 4> m_scaled;
};

// Stretches without logging in the range, in time order, each a line of its
// own written where it starts.
class GapLines {
public:
    GapLines(ReadOnlyLog &log, const CsvJob &job) {
        // Gap lines are computed only for Lectura. A job.now of 0 or less means the current time.
        if (job.log == CsvJob::Log::Lectura)
            m_gaps = TrendReducer::gaps(TrendReducer::readPeriods(log), job.from, job.to,
                                        job.now > 0 ? job.now : TrendTime::now());
    }

    // Those that start at the row's time or before; all that are left when
    // the time cannot be read.
    void before(QByteArray &out, const QByteArray &fecha) {
        // Once every gap has been written, the time is not parsed any more. An unreadable time
        // writes all remaining gaps.
        if (m_next < m_gaps.size())
            upTo(out, TrendTime::parse(fecha.constData(), int(fecha.size())));
    }
    void rest(QByteArray &out) { upTo(out, std::nullopt); }

private:
    void upTo(QByteArray &out, std::optional<qint64> t) {
        for (; m_next < m_gaps.size() && (!t || m_gaps[m_next].from <= *t); ++m_next) {
            const auto &g = m_gaps[m_next];
            out += TrendTime::text(g.from);
            // Fecha plus 26 separators, and then the separator in the text below, puts the message
            // in the 28th field, Observaciones.
            out += QByteArray(16 + 6 + 4, ';');
            out += ";Sin registro hasta " + TrendTime::text(g.to) + "\r\n";
        }
    }

    std::vector<TrendData::Gap> m_gaps;
    size_t m_next = 0;
};

// Thousandths of the range up to the row's time.
int permille(const CsvJob &job, const QByteArray &fecha) {
    // The span is at least 1, so from == to does not divide by zero. For example, from 0, to 2000
    // and a row at 500 give 250. An unreadable time gives 0.
    const double span = double(std::max<qint64>(1, job.to - job.from));
    const auto t = TrendTime::parse(fecha.constData(), int(fecha.size()));
    return t ? int(std::clamp(double(*t - job.from) * 1000.0 / span, 0.0, 1000.0)) : 0;
}

// The lines go to the file in pieces of a quarter of a megabyte.
class LineBuffer {
public:
    explicit LineBuffer(SafeWrite::Replacement &file) : m_file(file) {}
    QByteArray &text() { return m_text; }
    // Below 256 KiB this returns true without writing; at or above it, the whole buffer is written
    // and cleared.
    bool flushWhenFull() { return m_text.size() < 256 * 1024 || flush(); }
    bool flush() {
        if (!m_file.write(m_text))
            return false;
        m_text.clear();
        return true;
    }

private:
    SafeWrite::Replacement &m_file;
    QByteArray m_text;
};

enum class RowsEnd { Done, CalledOff, WriteFailed };

// Every row of the range, with the stretches without logging between them.
RowsEnd writeRows(const CsvJob &job, Statement &rows, LineBuffer &out, GapLines &gaps,
                  const std::function<bool(qint64, int)> &progress, qint64 &written) {
    // step() returning false ends the loop both at the last row and on a read error; the caller
    // tells the two apart with failed().
    RowLine line(job);
    while (rows.step()) {
        const QByteArray fecha = columnText(rows, 0);
        gaps.before(out.text(), fecha);
        line.append(out.text(), rows, fecha);
        ++written;
        if (!out.flushWhenFull())
            return RowsEnd::WriteFailed;
        // Progress is reported every 4096 rows, and a false return stops the export. written is
        // outcome.rows, so a stopped export still reports its count.
        if (written % 4096 == 0 && progress && !progress(written, permille(job, fecha)))
            return RowsEnd::CalledOff;
    }
    return RowsEnd::Done;
}

} // namespace

CsvOutcome exportCsv(const CsvJob &job, const std::function<bool(qint64, int)> &progress) {
    CsvOutcome outcome;
    ReadOnlyLog log;
    if (!log.open(job.databasePath)) {
        outcome.error = QStringLiteral("No se pudo abrir la base de datos: ") + log.errorString();
        return outcome;
    }
    bool calledOff = false;
    log.setCancel([&] { return calledOff; });

    const bool lectura = job.log == CsvJob::Log::Lectura;
    Statement rows(log, lectura ? kLectura : kEscritura);
    if (!rows.ok()) {
        outcome.error = QStringLiteral("No se pudo leer el registro: ") + log.errorString();
        return outcome;
    }
    // The bounds are bound in the log's text time format.
    rows.bind(1, TrendTime::text(job.from));
    rows.bind(2, TrendTime::text(job.to));

    SafeWrite::removeLeftovers(job.target); // of an export that was killed
    SafeWrite::Replacement file(job.target);
    if (!file.open()) {
        outcome.error = QStringLiteral("No se pudo crear el archivo %1: %2.")
                            .arg(job.target, file.cause());
        return outcome;
    }
    LineBuffer out(file);
    // The UTF-8 byte-order mark, so spreadsheets read the labels and units as UTF-8.
    out.text() = "\xEF\xBB\xBF";
    out.text() += lectura ? CsvFormat::lecturaHeader(job.series) : CsvFormat::escrituraHeader();
    GapLines gaps(log, job);
    const RowsEnd end = writeRows(job, rows, out, gaps, progress, outcome.rows);
    calledOff = end == RowsEnd::CalledOff;
    if (calledOff) {
        file.discard();
        outcome.cancelled = true;
        return outcome;
    }
    // After a read error the partial file is discarded instead of being committed.
    if (rows.failed()) {
        file.discard();
        outcome.error = QStringLiteral("No se pudo leer el registro: ") + log.errorString();
        return outcome;
    }
    // Gaps after the last row are written here, as are all the gaps when the range has no rows.
    gaps.rest(out.text());
    if (end == RowsEnd::WriteFailed || !out.flush() || !file.commit()) {
        outcome.error = file.errorText();
        return outcome;
    }
    // A final report at 1000 per mille; its return value is ignored.
    if (progress)
        progress(outcome.rows, 1000);
    outcome.ok = true;
    return outcome;
}

CsvExportTask::CsvExportTask(CsvJob job, QObject *parent) : QObject(parent), m_job(std::move(job)) {
    // Registered so that finished(CsvOutcome) can be delivered through queued connections.
    qRegisterMetaType<CsvOutcome>();
}

CsvExportTask::~CsvExportTask() {
    if (m_thread) {
        // exportCsv sees the flag at its next progress call, which comes at most 4096 rows later,
        // and wait() blocks until then.
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

bool CsvExportTask::running() const {
    // True from start() until the queued outcome has been handled on this object's thread.
    return m_thread && !m_finished;
}

void CsvExportTask::start() {
    // Only one export per task: any further call is ignored, even after finishing.
    if (m_thread)
        return;
    QPointer<CsvExportTask> self(this);
    m_thread = QThread::create([this, self] {
        // This callback runs on the worker thread. The emission is posted to this object's thread,
        // and self guards against the task having been destroyed meanwhile.
        const CsvOutcome outcome = exportCsv(m_job, [this, self](qint64 rows, int permille) {
            QMetaObject::invokeMethod(
                this,
                [self, rows, permille] {
                    if (self)
                        emit self->progress(rows, permille);
                },
                Qt::QueuedConnection);
            return !m_cancel.load();
        });
        QMetaObject::invokeMethod(
            this,
            [self, outcome] {
                if (!self)
                    return;
                self->m_finished = true;
                emit self->finished(outcome);
            },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("Exportar CSV"));
    // Low priority keeps the export from competing with the interface for the processor.
    m_thread->start(QThread::LowPriority);
}
