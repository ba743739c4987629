/*
 * Tests that the trend reader turns a log file into what the trend window draws. The covered
 * behaviour is parsing and writing the log's local time text, the minute and hour summary rows
 * kept by the insert trigger, and reducing a million rows to at most 800 columns without losing a
 * spike or a brief input. Small ranges are kept as stored, and empty ranges, whole-log requests
 * and unreadable files are handled. Stretches outside the recorded logging periods are marked as
 * gaps. The helper reduce opens the file read-only and asks TrendReducer for a range, and row
 * reads back the first result row of a query as text.
 */
#include "log/LogStatements.h"
#include "log/ReadOnlyLog.h"
#include "log/TFDM.h"
#include "tests/support/LogRows.h"
#include "tests/support/LoggingPeriods.h"
#include "tests/support/TestSupport.h"
#include "trends/TrendReducer.h"
#include "trends/TrendTime.h"

#include <QTemporaryDir>
#include <QtTest>

using TestSupport::LogRows;

namespace {

const qint64 kDay = *TrendTime::parse(QStringLiteral("2024-03-10 00:00:00"));

// The result of open is not checked, so a file that fails to open only shows up in the returned
// error text. The present is set 400 days after kDay so that values hold up to the end of any
// range used here.
TrendData reduce(const QString &path, qint64 from, qint64 to, int columns = 1000,
                 bool whole = false) {
    ReadOnlyLog log;
    log.open(path);
    TrendRequest r;
    r.from = from;
    r.to = to;
    r.columns = columns;
    r.wholeLog = whole;
    r.now = kDay + 400 * 86400; // the present is far after every row
    return TrendReducer::reduce(log, r);
}

// Only the first result row is read. SQL NULL becomes the text "NULL", and a failed prepare or an
// empty result gives an empty list.
QStringList row(sqlite3 *db, const char *sql) {
    QStringList out;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(s); ++i)
            out << (sqlite3_column_type(s, i) == SQLITE_NULL
                        ? QStringLiteral("NULL")
                        : QString::fromUtf8(
                              reinterpret_cast<const char *>(sqlite3_column_text(s, i))));
    sqlite3_finalize(s);
    return out;
}

} // namespace

class TstTrendReduction : public QObject {
    Q_OBJECT

private slots:
    void timeScaleFollowsTheLogText();
    void summaryFollowsEveryInsert();
    void aOneRowSpikeInAMillionSurvives();
    void fewRowsAreKeptAsStored();
    void emptyRangesAndTheWholeLog();
    void unreadableFilesAreReported();
    void timeOutsideTheLoggingPeriodsIsAGap();
};

void TstTrendReduction::timeScaleFollowsTheLogText() {
    for (const char *text : {"2024-02-29 23:59:59", "1999-12-31 00:00:00", "2038-01-19 03:14:08"})
        QCOMPARE(TrendTime::text(*TrendTime::parse(QString::fromLatin1(text))), QByteArray(text));
    const qint64 t = *TrendTime::parse(QStringLiteral("2024-03-01 00:00:00"));
    // The two times are 86401 seconds apart: one second to midnight, then the whole of 29
    // February, since 2024 is a leap year.
    QCOMPARE(t - *TrendTime::parse(QStringLiteral("2024-02-28 23:59:59")), qint64(86401));
    // A summary key counts its missing fields as 0.
    QCOMPARE(*TrendTime::parse(QStringLiteral("2024-03-01 10:07")), t + 10 * 3600 + 7 * 60);
    QCOMPARE(*TrendTime::parse(QStringLiteral("2024-03-01 10")), t + 10 * 3600);
    // Rejected inputs include an empty text, a month without its leading zero, month 13, a word
    // and slashes as separators.
    for (const char *bad : {"", "2024-3-01 00:00:00", "2024-13-01 00:00:00", "hoy", "2024/03/01"})
        QVERIFY2(!TrendTime::parse(QString::fromLatin1(bad)), bad);
    // Daylight saving never bends the scale: the local text is what counts.
    const QDateTime local(QDate(2024, 3, 31), QTime(12, 0, 5));
    // The local wall-clock text is stored as it reads. The round trip returns both the same text
    // and the same QDateTime, whatever offset the zone applies on that day.
    QCOMPARE(TrendTime::text(TrendTime::fromDateTime(local)), QByteArray("2024-03-31 12:00:05"));
    QCOMPARE(TrendTime::toDateTime(TrendTime::fromDateTime(local)), local);
}

void TstTrendReduction::summaryFollowsEveryInsert() {
    TestSupport::ExeDir exe;
    const QString path = exe.file("db/Korvane.db3");
    LogRows rows(path);
    // The first two rows share minute 00:00, and the third falls in minute 00:01.
    rows.add(kDay + 5, 0x8001, {5, 0, 7, 8});
    rows.add(kDay + 15, 0x0000, {3, 0, 9, 0});
    rows.add(kDay + 65, 0x0002, {0, 0, 4, 1});
    // The minute row holds 2 rows, with the last values taken from the second row. Zeros are
    // skipped in minimum and maximum, so the all-zero second word gives NULL. The inputs are
    // combined into 0x8001 and 65535.
    QCOMPARE(row(rows.db(), "select * from LecturaMinuto order by Minuto"),
             QStringList({"2024-03-10 00:00", "2", "3", "0", "9", "0", "3", "NULL", "7", "8", "5",
                          "NULL", "9", "8", QString::number(0x8001), "65535", "0"}));
    // For the hour, Ult3 keeps the last row's 0 while Min3 is 3, because the 0 is skipped. Si
    // combines 0x8001 and 0x0002 into 0x8003.
    QCOMPARE(row(rows.db(), "select Filas, Ult3, Min3, Max3, Min6, Max6, Si, No, UltEnt "
                            "from LecturaHora"),
             QStringList({"3", "0", "3", "5", "1", "8", QString::number(0x8003), "65535", "2"}));

    // The logger's own statement goes through the trigger as well.
    TFDM fdm;
    fdm.ensureOpen(path);
    DeviceImage image;
    image.regs = {1, 128, 100, 0, 0, 0};
    fdm.SQLEntrada.run(LogStatements::lecturaInsert(InputState::fromImage(image), image));
    QCOMPARE(row(rows.db(), "select count(*) from Lectura").value(0), QStringLiteral("4"));
    // The row is written with the current local time, so the minute key is built in SQL with the
    // same format.
    QCOMPARE(row(rows.db(), "select Ult3, Si from LecturaMinuto where Minuto = "
                            "substr(datetime('now','localtime'),1,16)"),
             QStringList({"100", QString::number(0x8001)}));
}

void TstTrendReduction::aOneRowSpikeInAMillionSurvives() {
    QTemporaryDir dir;
    const QString withSummary = dir.filePath("resumen.db3");
    const QString without = dir.filePath("filas.db3");
    const int count = 1'000'000;
    const int high = 612'345, low = 87'001, flash = 333'333;
    {
        LogRows rows(withSummary);
        // Turning off synchronous writes and enlarging the cache to 64 MiB, together with the
        // single transaction below, keeps a million inserts fast.
        rows.exec("PRAGMA synchronous=OFF; PRAGMA cache_size=-65536");
        rows.begin();
        for (int i = 0; i < count; ++i) {
            // Word 3 is 250 at one row and 7 at another, and otherwise 100 to 102, stepping every
            // 1000 rows. The third value alternates between 20 and 0, and input 0x0800 is on for a
            // single row.
            const int w = i == high ? 250 : i == low ? 7 : 100 + (i / 1000) % 3;
            rows.add(kDay + i, i == flash ? 0x0800 : 0x0001, {w, 50, i % 2 ? 0 : 20, 9});
        }
        rows.commit();
    }
    // The same rows in a file made before the summary existed.
    QVERIFY(QFile::copy(withSummary, without));
    {
        sqlite3 *db = nullptr;
        // The trigger and both summary tables are dropped, so the reducer has to fall back to
        // reading every row.
        sqlite3_open(QFile::encodeName(without).constData(), &db);
        QCOMPARE(sqlite3_exec(db,
                              "DROP TRIGGER LecturaResumen; DROP TABLE LecturaMinuto; "
                              "DROP TABLE LecturaHora;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close_v2(db);
    }

    for (const QString &path : {withSummary, without}) {
        const TrendData d = reduce(path, kDay, kDay + count - 1, 800);
        QVERIFY2(d.error.isEmpty(), qPrintable(d.error));
        QCOMPARE(d.summaryAvailable, path == withSummary);
        QCOMPARE(d.source,
                 path == withSummary ? TrendData::Source::Minutes : TrendData::Source::Rows);
        QVERIFY(!d.exact);
        QCOMPARE(d.rows, qint64(count));
        // No more than 800 columns are returned, but most of them are filled.
        QVERIFY(d.entries.size() <= 800 && d.entries.size() > 700);
        // Each column spans about 999999 / 800 ≈ 1250 seconds.
        const double span = double(count - 1) / 800;
        int highs = 0, lows = 0, flashes = 0;
        for (const TrendEntry &e : d.entries) {
            // A spike is only accepted in a column that starts at or before it and ends after it,
            // allowing one minute of slack past the span.
            const bool holdsHigh = e.t <= kDay + high && kDay + high < e.t + span + 60;
            if (e.max[0] == 250) {
                ++highs;
                QVERIFY(holdsHigh);
            }
            lows += e.min[0] == 7 ? 1 : 0;
            if (e.anyOn & 0x0800) {
                ++flashes;
                // The next row has only input 1 on, so the column ends with 0x0800 off, yet anyOn
                // still shows the flash.
                QVERIFY(!(e.lastInputs & 0x0800)); // the input went off again
            }
            // 0 is no value: the lowest value of word 5 is 20, never 0.
            QCOMPARE(e.min[2], 20);
            QCOMPARE(e.max[1], 50);
        }
        QCOMPARE(highs, 1);
        QCOMPARE(lows, 1);
        QCOMPARE(flashes, 1);
    }

    // A zoom into a few thousand rows shows every row, spike included.
    const TrendData zoomed = reduce(withSummary, kDay + high - 1500, kDay + high + 1500);
    QVERIFY(zoomed.exact);
    QCOMPARE(zoomed.entries.size(), size_t(3001));
    QCOMPARE(zoomed.entries[1500].last[0], 250);
    QCOMPARE(zoomed.entries[1500].t, kDay + high);
    // The before row is the last one earlier than the range start.
    QCOMPARE(zoomed.before->t, kDay + high - 1501);
}

void TstTrendReduction::fewRowsAreKeptAsStored() {
    TestSupport::ExeDir exe;
    const QString path = exe.file("db/Korvane.db3");
    {
        LogRows rows(path);
        // One row lies before the range and one after it. In between, 50 rows are spaced 7 seconds
        // apart, from kDay to kDay + 343, and row 20 has a 0 in word 3.
        rows.add(kDay - 100, 0x0004, {11, 0, 0, 0}); // before the range
        for (int i = 0; i < 50; ++i)
            rows.add(kDay + i * 7, quint16(i), {i == 20 ? 0 : 100 + i, 0, 0, 0});
        rows.add(kDay + 3600, 0, {1, 1, 1, 1}); // after the range
    }
    const TrendData d = reduce(path, kDay, kDay + 1000);
    QVERIFY(d.exact);
    QCOMPARE(d.source, TrendData::Source::Rows);
    QCOMPARE(d.rows, qint64(50));
    QCOMPARE(d.entries.size(), size_t(50));
    QVERIFY(d.before);
    QCOMPARE(d.before->last[0], 11);
    QCOMPARE(d.before->lastInputs, quint16(0x0004));
    QCOMPARE(d.holdUntil, kDay + 1000);
    // Entry 3 is i = 3: time 3 × 7 = 21, value 103, inputs 3.
    QCOMPARE(d.entries[3].t, kDay + 21);
    QCOMPARE(d.entries[3].last[0], 103);
    QCOMPARE(d.entries[3].lastInputs, quint16(3));
    QCOMPARE(d.entries[20].last[0], 0); // a gap, stored as it is

    // The value in force at any time is the last row at or before it.
    QCOMPARE(d.at(kDay - 1)->last[0], 11);
    // At kDay + 20 the row in force is i = 2 at kDay + 14, with value 102. At kDay + 999 it is the
    // last row, i = 49.
    QCOMPARE(d.at(kDay + 20)->last[0], 102);
    QCOMPARE(d.at(kDay + 21)->last[0], 103);
    QCOMPARE(d.at(kDay + 999)->last[0], 149);

    // The range reaching past the present: values hold until now only.
    ReadOnlyLog log;
    QVERIFY(log.open(path));
    // Here the present is kDay + 600, inside the range, so holdUntil stops there instead of at the
    // range end.
    TrendRequest r{kDay, kDay + 1000, false, 500, kDay + 600};
    QCOMPARE(TrendReducer::reduce(log, r).holdUntil, kDay + 600);
}

void TstTrendReduction::emptyRangesAndTheWholeLog() {
    TestSupport::ExeDir exe;
    const QString path = exe.file("db/Korvane.db3");
    TrendData d = reduce(path, kDay, kDay + 3600);
    QVERIFY(d.error.isEmpty());
    QVERIFY(d.empty());
    QVERIFY(!d.before);
    QCOMPARE(d.rows, qint64(0));
    // "Todo" on an empty log: the last day up to the present.
    d = reduce(path, 0, 0, 1000, true);
    // On an empty log the whole-log request falls back to the last day, 86400 seconds.
    QCOMPARE(d.to - d.from, qint64(86400));

    {
        LogRows rows(path);
        rows.add(kDay, 0, {1, 2, 3, 4});
        rows.add(kDay + 86400 * 30, 0, {5, 6, 7, 8});
    }
    // The range lies between the two rows 30 days apart, so nothing is in it, but the row at kDay
    // still holds.
    d = reduce(path, kDay + 10, kDay + 20);
    QVERIFY(d.empty());
    QCOMPARE(d.before->last[3], 4); // nothing in the range, but a value holds
    // On a log with rows, the whole log runs from the first row to the request's present.
    d = reduce(path, 0, 0, 1000, true);
    QCOMPARE(d.from, kDay);
    QCOMPARE(d.to, kDay + 400 * 86400); // the present
    QCOMPARE(d.rows, qint64(2));
}

void TstTrendReduction::unreadableFilesAreReported() {
    QTemporaryDir dir;
    ReadOnlyLog log;
    // Opening a missing file fails and does not create it.
    QVERIFY(!log.open(dir.filePath("NoExiste.db3")));
    QVERIFY(!QFile::exists(dir.filePath("NoExiste.db3")));
    TrendData d = TrendReducer::reduce(log, TrendRequest{kDay, kDay + 60, false, 100, kDay});
    QVERIFY(d.error.startsWith(QStringLiteral("No se pudo abrir la base de datos: ")));

    // A file without the tables.
    TestSupport::writeFile(dir.filePath("vacia.db3"), QByteArray());
    // An empty file opens as a database, but reducing it fails when the query reads the missing
    // tables.
    QVERIFY(log.open(dir.filePath("vacia.db3")));
    d = TrendReducer::reduce(log, TrendRequest{kDay, kDay + 60, false, 100, kDay});
    QVERIFY2(d.error.contains(QStringLiteral("no such table")), qPrintable(d.error));
}

void TstTrendReduction::timeOutsideTheLoggingPeriodsIsAGap() {
    using Gap = TrendData::Gap;
    // Gaps are compared by their bounds only.
    auto same = [](const std::vector<Gap> &a, const std::vector<Gap> &b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].from != b[i].from || a[i].to != b[i].to)
                return false;
        return true;
    };
    using P = TrendReducer::Period;
    // Logging 100-200 and 300-, the second one still running: the gap is
    // 200-300; before 100 the record says nothing.
    QVERIFY(
        same(TrendReducer::gaps({P{100, 200, {}}, P{300, {}, {}}}, 0, 1000, 500), {Gap{200, 300}}));
    // A period cut short by a crash ends at its last row; a stopped log ends
    // its logged time at the last stop, up to the present.
    QVERIFY(same(TrendReducer::gaps({P{100, {}, 150}, P{300, 400, {}}}, 0, 1000, 500),
                 {Gap{150, 300}, Gap{400, 500}}));
    // A range that lies wholly after a stop is one gap covering the whole range.
    QVERIFY(same(TrendReducer::gaps({P{100, 200, {}}}, 250, 260, 500), {Gap{250, 260}}));
    // With no period recorded, nothing is known, so nothing is marked as a gap.
    QVERIFY(TrendReducer::gaps({}, 0, 1000, 500).empty());

    // Written by the station, read back by the trend window.
    QTemporaryDir dir;
    const QString path = dir.filePath("Korvane.db3");
    const auto at = [](qint64 t) { return TrendTime::text(t); };
    {
        LogRows rows(path);
        rows.add(kDay + 10, 0, {10, 0, 0, 0});
        rows.add(kDay + 3600, 0, {20, 0, 0, 0});
        rows.add(kDay + 7300, 0, {30, 0, 0, 0});
    }
    {
        LoggingPeriods first(path);
        QVERIFY(first.begin(at(kDay)));
        QVERIFY(first.end(at(kDay + 3700)));
        // A stretch the process never ended (it died), then one running now.
        sqlite3 *db = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &db);
        // A period is inserted with no end, as if the process died. Its logged time then ends at
        // its last row, kDay + 7300.
        QCOMPARE(sqlite3_exec(
                     db,
                     ("insert into Periodos values('" + at(kDay + 7200) + "', NULL)").constData(),
                     nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        LoggingPeriods running(path);
        // The period opened here has no end, so the time up to the present counts as logged.
        QVERIFY(running.begin(at(kDay + 9000)));
        const TrendData d = reduce(path, kDay, kDay + 86400);
        QVERIFY(d.error.isEmpty());
        // Stopped at 3700, started at 7200; died after its row of 7300, the
        // next start at 9000.
        QCOMPARE(int(d.gaps.size()), 2);
        QCOMPARE(d.gaps[0].from, kDay + 3700);
        QCOMPARE(d.gaps[0].to, kDay + 7200);
        QCOMPARE(d.gaps[1].from, kDay + 7300);
        QCOMPARE(d.gaps[1].to, kDay + 9000);
        QVERIFY(d.gapAt(kDay + 5000));
        QVERIFY(!d.gapAt(kDay + 100));
    }

    // A log without the record draws as before: no gap at all.
    {
        LogRows rows(path);
        rows.add(kDay + 10, 0, {10, 0, 0, 0});
    }
    QVERIFY(reduce(path, kDay, kDay + 86400).gaps.empty());
}

// The reduction tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TstTrendReduction)
#include "tst_trend_reduction.moc"
