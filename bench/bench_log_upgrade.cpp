// A log of an older version (the two tables alone) brought up to date while
// the logger stores a row every 100 ms: how long the upgrade takes, how long
// a logger tick holds the window thread, and the longest a row waits for
// the writer meanwhile. Usage: bench_log_upgrade [rows=2000000]
#include "BenchRun.h"
#include "device/DeviceImage.h"
#include "log/PeriodicLogger.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The row count comes from the first argument, 2,000,000 if there is none.
    const qint64 rows = argc > 1 ? atoll(argv[1]) : 2000000;
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/db"));
    RuntimeSettings settings;
    settings.DbDir = dir.path() + QStringLiteral("/db/");
    settings.DbFileName = QStringLiteral("Korvane.db3");
    {
        sqlite3 *db = nullptr;
        sqlite3_open(settings.databasePath().toUtf8().constData(), &db);
        QString bits;
        // Bit column n holds 'Si' when bit n % 5 of the row number is set, e.g. Bit7 follows bit
        // 2, and '-' otherwise.
        for (int n = 1; n <= 16; ++n)
            bits += QStringLiteral(", CASE WHEN (i >> %1) & 1 THEN 'Si' ELSE '-' END").arg(n % 5);
        // A recursive query counts i from 1 to rows; Fecha steps 10 s per row from 2020-01-01, so
        // 2,000,000 rows span about 231 days, and the six words come from i.
        const QString sql =
            QStringLiteral(
                "CREATE TABLE Lectura (Fecha TEXT, Bit1 TEXT, Bit2 TEXT, Bit3 TEXT, Bit4 TEXT, "
                "Bit5 TEXT, Bit6 TEXT, Bit7 TEXT, Bit8 TEXT, Bit9 TEXT, Bit10 TEXT, Bit11 TEXT, "
                "Bit12 TEXT, Bit13 TEXT, Bit14 TEXT, Bit15 TEXT, Bit16 TEXT, Word1 INTEGER, "
                "Word2 INTEGER, Word3 INTEGER, Word4 INTEGER, Word5 INTEGER, Word6 INTEGER);"
                "CREATE TABLE Escritura (Fecha TEXT, Bit1 TEXT, Bit2 TEXT, Bit3 TEXT, Bit4 TEXT, "
                "Bit5 TEXT, Bit6 TEXT, Bit7 TEXT, Bit8 TEXT);"
                "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                "INSERT INTO Lectura SELECT datetime('2020-01-01', '+' || (i * 10) || ' seconds')"
                "%2, i % 128, (i / 7) % 256, i % 200, (i * 3) % 256, (i / 100) % 256, "
                "(i % 5) * 50 FROM s;")
                .arg(rows)
                .arg(bits);
        sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // The size is read before the logger opens the file, so the printed megabytes are those of the
    // older log.
    const qint64 bytes = QFileInfo(settings.databasePath()).size();

    DeviceImage image;
    PeriodicLogger logger(
        settings, image, [] { return true; }, nullptr);
    bool done = false;
    // The run ends when the upgrade reports 100.
    QObject::connect(&logger, &PeriodicLogger::upgradeProgress, [&](int p) { done = p == 100; });
    QElapsedTimer clock;
    clock.start();
    double longestTick = 0;
    int next = 0;
    // The logger's ticks from a timer, in a real event loop, as the program runs them.
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        // Each tick stores different registers, next % 128 and next / 128 % 256, e.g. 44 and 2 at
        // tick 300, so every tick has a change to write.
        image.regs = {next % 128, 0, 1, 2, 3, next / 128 % 256};
        ++next;
        QElapsedTimer tick;
        tick.start();
        // Only this call is timed, because it is the part that runs on the window thread;
        // longestTick keeps the largest in ms.
        logger.TimerDBTimer();
        longestTick = std::max(longestTick, tick.nsecsElapsed() / 1e6);
    });
    ticks.start(100);
    // The event loop runs the ticks and the upgrade's signals, giving up after 24 hours.
    Bench::runUntil([&] { return done; }, 24 * 3600 * 1000);
    ticks.stop();
    const double seconds = clock.elapsed() / 1000.0;
    // Waiting for the writer after the ticks stop lets the rows still queued count in the longest
    // wait.
    logger.writer().waitForIdle();
    std::printf("bench_log_upgrade: %s, %d cores, SQLite %s\n",
                qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount(),
                sqlite3_libversion());
    std::printf("%lld rows (%.0f MB): upgraded in %.1f s while logging a row every 100 ms\n", rows,
                bytes / 1e6, seconds);
    std::printf("longest logger tick on the window thread: %.2f ms\n", longestTick);
    // next is the number of ticks, one row each, run during the upgrade.
    std::printf("longest a row waited for the writer: %.0f ms (%d rows stored meanwhile)\n",
                logger.writer().longestWaitMs(), next);
    return 0;
}
