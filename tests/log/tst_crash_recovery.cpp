// The logger killed at random moments, many times over: a child process logs
// a changing snapshot every few milliseconds (the database now and then
// locked by another program, so that rows wait in memory too) and is killed
// with SIGKILL; after each kill the file must be whole, its summaries must
// agree with Lectura, every row seen stored before the kill must still be
// there, and no snapshot may be stored twice or out of order once the next
// run writes what it kept.
//
//   tst_crash_recovery --child DIR   the logging child
#include "common/MessageBoxes.h"
#include "device/DeviceImage.h"
#include "log/PeriodicLogger.h"
#include "settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <sqlite3.h>

namespace {

// Snapshot number n as registers: the analog words carry it in base 256.
std::array<int32_t, 6> registersOf(qint64 n) {
    return {int32_t(n & 0x7F),        int32_t((n >> 7) & 0x7F),  int32_t(n & 0xFF),
            int32_t((n >> 8) & 0xFF), int32_t((n >> 16) & 0xFF), int32_t((n >> 24) & 0xFF)};
}

constexpr char kNumber[] = "Word3 + 256 * Word4 + 65536 * Word5 + 16777216 * Word6";

class Db {
public:
    explicit Db(const QString &path, bool write = false) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                        write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~Db() { sqlite3_close_v2(m_db); }
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == 0; }
    QList<QVariantList> rows(const QString &sql) {
        QList<QVariantList> out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
            return {{QStringLiteral("error: %1").arg(sqlite3_errmsg(m_db))}};
        while (sqlite3_step(st) == SQLITE_ROW) {
            QVariantList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row << (sqlite3_column_type(st, i) == SQLITE_INTEGER
                            ? QVariant(sqlite3_column_int64(st, i))
                            : QVariant(QString::fromUtf8(
                                  reinterpret_cast<const char *>(sqlite3_column_text(st, i)))));
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    }
    QVariant value(const QString &sql) { return rows(sql).value(0).value(0); }

private:
    sqlite3 *m_db = nullptr;
};

// The child: the station's logger and writer, ticking every 5 ms with a new
// snapshot each time, numbered on from the last one stored.
int runChild(int argc, char **argv, const QString &dir) {
    QCoreApplication app(argc, argv);
    MessageBoxes::setHandler([](const MessageBoxes::Box &) { return MessageBoxes::Answer::Ok; });
    RuntimeSettings settings;
    settings.DbDir = dir + QStringLiteral("/db/");
    settings.DbFileName = QStringLiteral("Korvane.db3");
    qint64 next = 1;
    {
        Db db(settings.databasePath());
        next = db.value(QStringLiteral("select coalesce(max(%1), 0) + 1 from Lectura").arg(kNumber))
                   .toLongLong();
    }
    DeviceImage image;
    PeriodicLogger logger(
        settings, image, [] { return true; }, nullptr);
    logger.writer().setBusyTimeoutMs(20);
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        image.regs = registersOf(next++);
        logger.TimerDBTimer();
    });
    ticks.start(5);
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class TstCrashRecovery : public QObject {
    Q_OBJECT

private slots:
    void killedAtRandomMomentsTheLogStaysWhole();
};

void TstCrashRecovery::killedAtRandomMomentsTheLogStaysWhole() {
    TestSupport::ExeDir exe;
    const QString path = exe.file(QStringLiteral("db/Korvane.db3"));
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    QElapsedTimer clock;
    clock.start();
    int kills = 0, killsWhileLocked = 0;
    qint64 seenBefore = 0;
    while (kills < 40 && clock.elapsed() < 60000) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), exe.path()});
        QVERIFY(child.waitForStarted(5000));
        QVERIFY(child.waitForReadyRead(10000));
        // Now and then another program holds the write lock for a while, so
        // that the kill may find rows waiting in memory or a backlog being
        // written.
        Db other(path, true);
        const bool lock = random.bounded(3) == 0;
        QTest::qWait(random.bounded(50, 400));
        if (lock) {
            QVERIFY(other.exec("BEGIN IMMEDIATE"));
            QTest::qWait(random.bounded(50, 300));
            QVERIFY(other.exec("COMMIT"));
            ++killsWhileLocked;
        }
        QTest::qWait(random.bounded(0, 200));
        // What a reader sees stored just before the kill must survive it.
        const qint64 seen =
            Db(path).value(QStringLiteral("select count(*) from Lectura")).toLongLong();
        child.kill();
        QVERIFY(child.waitForFinished(5000));
        ++kills;

        Db db(path);
        QCOMPARE(db.value(QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        const qint64 count = db.value(QStringLiteral("select count(*) from Lectura")).toLongLong();
        QVERIFY2(
            count >= seen,
            qPrintable(
                QStringLiteral("%1 rows after the kill, %2 seen before").arg(count).arg(seen)));
        QVERIFY(count >= seenBefore);
        seenBefore = count;
        // Each snapshot once, in the order taken.
        QCOMPARE(db.value(QStringLiteral("select count(*) from Lectura a join Lectura b on "
                                         "b.rowid = a.rowid + 1 where (%1) >= (%2)")
                              .arg(QString(kNumber).replace(QStringLiteral("Word"),
                                                            QStringLiteral("a.Word")),
                                   QString(kNumber).replace(QStringLiteral("Word"),
                                                            QStringLiteral("b.Word")))),
                 QVariant(qint64(0)));
        // The summaries agree with the rows.
        for (const auto &[table, key, width] :
             {std::tuple{"LecturaMinuto", "Minuto", 16}, std::tuple{"LecturaHora", "Hora", 13}}) {
            const QString compare =
                QStringLiteral(
                    "select count(*) from (select substr(Fecha, 1, %3) k, count(*) n, "
                    "max(Word3) mx, min(nullif(Word3, 0)) mn from Lectura group by k) r "
                    "full join %1 s on s.%2 = r.k "
                    "where r.k is null or s.%2 is null or r.n <> s.Filas or r.mx <> s.Max3 and "
                    "r.mx <> 0 or r.mn is not s.Min3")
                    .arg(QLatin1String(table), QLatin1String(key))
                    .arg(width);
            QCOMPARE(db.value(compare), QVariant(qint64(0)));
        }
    }
    QVERIFY(kills >= 10);
    QVERIFY(seenBefore > 0);
    qInfo("%d kills (%d after a lock), %lld rows, seed %u", kills, killsWhileLocked, seenBefore,
          seed);
}

int main(int argc, char **argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TstCrashRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash_recovery.moc"
