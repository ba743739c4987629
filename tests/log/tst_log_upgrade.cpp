// A log from an older version (the two tables alone, a few hundred thousand
// rows) brought up to date by the logger's writer while the station logs:
// the summaries come out as the trigger would have kept them, the indexes are
// there, rows stored meanwhile are kept in order, an interrupted upgrade goes
// on at the next start, and a read-only or full file is left as it is with
// one message.
#include "device/DeviceImage.h"
#include "log/PeriodicLogger.h"
#include "settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QtTest>
#include <sqlite3.h>

namespace {

// A Db helper gives each check its own connection; makeOldLog builds a file holding only the two
// old tables and generated rows, and Station runs a PeriodicLogger over a copy of the program
// folder, feeding it ticks and collecting every upgradeProgress value. The tests tick until
// progress reaches 100. They then compare the upgraded file's object names with a fresh install.
// They also check its summary tables against those that a fresh install's trigger builds when the
// same rows are replayed in rowid order.
constexpr int kRows = 200000;

// Opens read-write and creates the file if it is missing; the 5000 ms busy timeout lets a check
// wait out the logger's writer instead of failing at once on a lock.
class Db {
public:
    explicit Db(const QString &path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~Db() { sqlite3_close_v2(m_db); }
    bool exec(const QString &sql) {
        // True only when every statement of the script ran, since sqlite3_exec stops at the first
        // failing one.
        return sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == 0;
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }
    // Integers come back as qint64 so they compare equal to QVariant(qint64(...)); other values
    // come back as text, and a failed prepare or an empty result gives an invalid QVariant.
    QVariant value(const QString &sql) {
        sqlite3_stmt *st = nullptr;
        QVariant v;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_type(st, 0) == SQLITE_INTEGER
                    ? QVariant(sqlite3_column_int64(st, 0))
                    : QVariant(QString::fromUtf8(
                          reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
        return v;
    }
    QStringList names() {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        // Tables, indexes, triggers and views alike, sorted by name so two files compare equal
        // whatever order their objects were made in.
        sqlite3_prepare_v2(m_db, "select name from sqlite_master order by name", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

// The file an older version installed: the two tables, no index, no summary;
// a row every ten seconds for some three weeks.
void makeOldLog(const QString &path, int rows) {
    QFile::remove(path);
    Db db(path);
    QString bits;
    // Column n tests bit n % 5 of i, so columns 5, 10 and 15 all test bit 0; for i = 6 (binary
    // 110), column 1 tests bit 1 and gets 'Si'.
    for (int n = 1; n <= 16; ++n)
        bits += QStringLiteral(", CASE WHEN (i >> %1) & 1 THEN 'Si' ELSE '-' END").arg(n % 5);
    QVERIFY(db.exec(QStringLiteral(
        "CREATE TABLE Lectura (Fecha TEXT, Bit1 TEXT, Bit2 TEXT, Bit3 TEXT, Bit4 TEXT, Bit5 TEXT, "
        "Bit6 TEXT, Bit7 TEXT, Bit8 TEXT, Bit9 TEXT, Bit10 TEXT, Bit11 TEXT, Bit12 TEXT, "
        "Bit13 TEXT, Bit14 TEXT, Bit15 TEXT, Bit16 TEXT, Word1 INTEGER, Word2 INTEGER, "
        "Word3 INTEGER, Word4 INTEGER, Word5 INTEGER, Word6 INTEGER);"
        "CREATE TABLE Escritura (Fecha TEXT, Bit1 TEXT, Bit2 TEXT, Bit3 TEXT, Bit4 TEXT, "
        "Bit5 TEXT, Bit6 TEXT, Bit7 TEXT, Bit8 TEXT);")));
    // The recursive CTE yields i = 1..rows, and the columns follow the table's order: Fecha, 16
    // bits, six words. For i = 1, Fecha is '2023-03-01 00:00:10'. Word6 = (i % 5) * 50 stays at or
    // below 200, below every tick's value from 1001 on, and these rows take rowids 1..rows.
    QVERIFY(db.exec(QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                   "s WHERE i < %1) INSERT INTO Lectura SELECT "
                                   "datetime('2023-03-01', '+' || (i * 10) || ' seconds')%2, "
                                   "i % 128, (i / 7) % 256, i % 200, (i * 3) % 256, 0, "
                                   "(i % 5) * 50 FROM s")
                        .arg(rows)
                        .arg(bits)));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO Escritura VALUES ('2023-03-02 10:00:00', 'Si', "
                                   "'-', '-', '-', '-', '-', '-', '-')")));
}

// The summaries the installed trigger computes from the same rows, row by
// row, against the ones the upgrade made: no row of either is missing from
// the other.
void summariesAsTheTriggerKeepsThem(const QString &upgraded) {
    TestSupport::ExeDir reference;
    Db db(reference.file(QStringLiteral("db/Korvane.db3")));
    // The upgraded rows are copied in rowid order into a fresh installed copy, so its trigger sees
    // them one by one in the same sequence.
    QVERIFY(db.exec(QStringLiteral("ATTACH '%1' AS up").arg(upgraded)));
    QVERIFY(db.exec(QStringLiteral("INSERT INTO main.Lectura SELECT * FROM up.Lectura ORDER BY "
                                   "rowid")));
    for (const char *table : {"LecturaMinuto", "LecturaHora"}) {
        // EXCEPT in both directions, joined by UNION ALL, counts rows found in only one of the two
        // files; EXCEPT works on distinct rows, so duplicate counts are not compared.
        const QString differ =
            QStringLiteral("SELECT count(*) FROM (SELECT * FROM main.%1 EXCEPT SELECT * FROM "
                           "up.%1 UNION ALL SELECT * FROM up.%1 EXCEPT SELECT * FROM main.%1)")
                .arg(QLatin1String(table));
        QCOMPARE(db.value(differ), QVariant(qint64(0)));
        // A positive count keeps two empty summary tables from passing as equal.
        QVERIFY(db.value(QStringLiteral("SELECT count(*) FROM up.%1").arg(table)).toLongLong() > 0);
    }
}

QStringList installedNames() {
    TestSupport::ExeDir fresh;
    // A fresh copy of the installed file gives the set of objects an upgraded log must end with.
    return Db(fresh.file(QStringLiteral("db/Korvane.db3"))).names();
}

struct Station {
    TestSupport::ExeDir exe;
    RuntimeSettings settings;
    DeviceImage image;
    std::unique_ptr<PeriodicLogger> logger;
    QList<int> progress;
    int next = 1;

    Station() {
        settings.DbDir = exe.path() + QStringLiteral("/db/");
        settings.DbFileName = QStringLiteral("Korvane.db3");
    }
    QString db() const { return settings.databasePath(); }
    void start(std::function<void(LogWriter &)> before = {}) {
        // The connection check always answers true, so each tick's snapshot is meant to be stored;
        // the `before` callback gets the writer before any tick runs.
        logger = std::make_unique<PeriodicLogger>(settings, image, [] { return true; });
        TestSupport::showWhatItTells(*logger);
        if (before)
            before(logger->writer());
        QObject::connect(logger.get(), &PeriodicLogger::upgradeProgress,
                         [this](int p) { progress << p; });
    }
    // A tick with new registers (snapshot numbers in Word6, from 1000 on).
    void tick() {
        // Word6 = 1000 + next differs on every tick, so each tick's snapshot counts as a change.
        image.regs = {next % 128, 0, 1, 2, 3, 1000 + next};
        ++next;
        logger->TimerDBTimer();
    }
    // done is checked before each tick, so nothing is ticked when it already holds; ticks are
    // about 20 ms apart, and false means the timeout passed.
    bool tickUntil(const std::function<bool()> &done, int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            tick();
            QTest::qWait(20);
        }
        return true;
    }
};

} // namespace

class TstLogUpgrade : public QObject {
    Q_OBJECT

private slots:
    void anOlderLogIsBroughtUpToDateWhileLogging();
    void anInterruptedUpgradeGoesOnAtTheNextStart();
    void aReadOnlyOrFullFileIsLeftAsItIs_data();
    void aReadOnlyOrFullFileIsLeftAsItIs();
};

void TstLogUpgrade::anOlderLogIsBroughtUpToDateWhileLogging() {
    TestSupport::BoxRecorder boxes;
    Station s;
    makeOldLog(s.db(), kRows);
    s.start();
    QVERIFY(s.tickUntil([&] { return s.progress.contains(100); }, 120000));
    QVERIFY(s.logger->writer().waitForIdle());
    // Progress was shown along the way.
    QVERIFY(s.progress.size() >= 3);
    // Progress values never go down.
    QVERIFY(std::is_sorted(s.progress.begin(), s.progress.end()));
    QCOMPARE(s.progress.last(), 100);

    Db db(s.db());
    QCOMPARE(db.names(), installedNames());
    QCOMPARE(db.value(QStringLiteral("PRAGMA integrity_check")), QVariant(QStringLiteral("ok")));
    // Every snapshot of the ticks is there, after the old rows, in order.
    const int ticks = s.next - 1;
    QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM Lectura")).toLongLong(),
             qint64(kRows + ticks));
    // The rows past the old ones, listed by rowid, must match the same rows sorted by Word6, so
    // snapshots stored during the upgrade kept their tick order; the query yields 1 when they
    // match.
    QCOMPARE(db.value(QStringLiteral("SELECT group_concat(Word6) = (SELECT group_concat(Word6) "
                                     "FROM (SELECT Word6 FROM Lectura WHERE rowid > %1 ORDER BY "
                                     "Word6)) FROM (SELECT Word6 FROM Lectura WHERE rowid > %1 "
                                     "ORDER BY rowid)")
                          .arg(kRows)),
             QVariant(qint64(1)));
    summariesAsTheTriggerKeepsThem(s.db());
    // From now on the trigger keeps the summaries.
    s.tick();
    QVERIFY(s.logger->writer().waitForIdle());
    summariesAsTheTriggerKeepsThem(s.db());
    QCOMPARE(boxes.count(), 0);
}

void TstLogUpgrade::anInterruptedUpgradeGoesOnAtTheNextStart() {
    TestSupport::BoxRecorder boxes;
    Station s;
    makeOldLog(s.db(), kRows);
    s.start();
    // The stop is deferred until progress reports at least 10.
    QVERIFY(s.tickUntil([&] { return !s.progress.isEmpty() && s.progress.last() >= 10; }, 60000));
    s.logger.reset(); // the program ends (or the power goes) half-way
    {
        Db db(s.db());
        // The stopped run left a positive Hasta mark and had not yet made LecturaResumen.
        QVERIFY(db.value(QStringLiteral("SELECT Hasta FROM LecturaResumenAvance")).toLongLong() >
                0);
        QVERIFY(!db.names().contains(QStringLiteral("LecturaResumen")));
    }
    s.progress.clear();
    s.start();
    QVERIFY(s.tickUntil([&] { return s.progress.contains(100); }, 120000));
    // The restart reports no value below 10.
    QVERIFY(s.progress.first() >= 10); // it did not start over
    QVERIFY(s.logger->writer().waitForIdle());
    QCOMPARE(Db(s.db()).names(), installedNames());
    summariesAsTheTriggerKeepsThem(s.db());
    QCOMPARE(boxes.count(), 0);
}

void TstLogUpgrade::aReadOnlyOrFullFileIsLeftAsItIs_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("read-only") << false;
    QTest::newRow("full") << true;
}

void TstLogUpgrade::aReadOnlyOrFullFileIsLeftAsItIs() {
    QFETCH(bool, full);
    TestSupport::BoxRecorder boxes;
    Station s;
    makeOldLog(s.db(), 20000);
    const QStringList before = Db(s.db()).names();
    if (full) {
        s.start([](LogWriter &w) {
            // The file may grow by a few pages only: room for some rows,
            // none for the summaries.
            w.setOpenHook([](sqlite3 *db) {
                sqlite3_stmt *st = nullptr;
                sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &st, nullptr);
                sqlite3_step(st);
                const QByteArray limit =
                    "PRAGMA max_page_count = " + QByteArray::number(sqlite3_column_int(st, 0) + 4);
                sqlite3_finalize(st);
                sqlite3_exec(db, limit.constData(), nullptr, nullptr, nullptr);
            });
        });
    } else {
        // The read-only case opens the same file through a URI with mode=ro, which needs URI
        // support in the linked SQLite.
        if (!sqlite3_compileoption_used("USE_URI"))
            QSKIP("URIs are off");
        s.settings.DbDir = QStringLiteral("file:") + s.settings.DbDir;
        s.settings.DbFileName += QStringLiteral("?mode=ro");
        s.start();
    }
    // The hash is taken after start but before any tick; the read-only branch compares the file's
    // bytes against it at the end.
    const QByteArray hash = QCryptographicHash::hash(
        TestSupport::readFile(s.exe.file(QStringLiteral("db/Korvane.db3"))),
        QCryptographicHash::Sha256);
    for (int i = 0; i < 20; ++i) {
        s.tick();
        QVERIFY(s.logger->writer().waitForIdle());
        QTest::qWait(20);
    }
    QCoreApplication::processEvents();
    // Twenty failing ticks yield exactly one box.
    QCOMPARE(boxes.count(), 1);
    Db db(s.exe.file(QStringLiteral("db/Korvane.db3")));
    QCOMPARE(db.names(), before);
    if (full) {
        // Only the first 40 characters of the text made with an empty argument are compared.
        QVERIFY(boxes.lastText().startsWith(PeriodicLogger::upgradeFailedText({}).left(40)));
        // The full file still ends at progress 100.
        QVERIFY(s.progress.contains(100)); // the status bar lets go
        // The few spare pages still took snapshot rows beyond the 20000 old ones.
        QVERIFY(db.value(QStringLiteral("SELECT count(*) FROM Lectura")).toLongLong() > 20000);
    } else {
        QCOMPARE(boxes.lastText(), PeriodicLogger::failureText());
        // The logger is destroyed first, so its connection is closed before the file is hashed.
        s.logger.reset();
        QCOMPARE(QCryptographicHash::hash(
                     TestSupport::readFile(s.exe.file(QStringLiteral("db/Korvane.db3"))),
                     QCryptographicHash::Sha256),
                 hash);
    }
}

QTEST_MAIN(TstLogUpgrade)
#include "tst_log_upgrade.moc"
