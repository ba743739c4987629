// The station on a database that takes 500 ms per commit (every connection of
// the process sleeps in its commit hook): the poll period as the controller
// sees it (request 1 to request 1) and the window thread's longest stall (the
// longest interval between the ticks of a 10 ms timer), while the logger
// stores a row a second. Usage: bench_slow_disk [seconds=60] [commit ms=500]
#include "BenchRun.h"
#include "BenchStats.h"
#include "app/TFMain.h"
#include "log/TFDM.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSysInfo>
#include <QThread>
#include <cstdio>
#include <sqlite3.h>

namespace {

int g_commitMs = 500;

int slowCommit(void *) {
    QThread::msleep(g_commitMs);
    return 0;
}

int slowEveryCommit(sqlite3 *db, const char **, const sqlite3_api_routines *) {
    sqlite3_commit_hook(db, slowCommit, nullptr);
    return SQLITE_OK;
}

int countRows(const QString &path) {
    sqlite3 *db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from Lectura", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return n;
}

} // namespace

int main(int argc, char *argv[]) {
    runHeadless();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int seconds = argc > 1 ? atoi(argv[1]) : 60;
    g_commitMs = argc > 2 ? atoi(argv[2]) : 500;
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(slowEveryCommit));

    TestSupport::Simulator sim;
    if (!sim.start({QStringLiteral("--demo")}))
        return 1;
    TestSupport::ExeDir dir;
    dir.writeConfig("[Comunicacion]\nDataBits=3\nStopBits=0\nFlowControl=2\nDB=Si\n"
                    "[Puertos]\nCOM1=" +
                    sim.devicePath().toUtf8() + "\n");
    TFDM fdm;
    TFMain window(dir.path(), fdm);
    window.show();
    window.station().TimerDB().setInterval(1000); // a row a second
    window.Conectar1Click();
    Bench::runFor(3000);

    QElapsedTimer clock;
    clock.start();
    QList<double> gaps;
    qint64 last = -1;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 t = clock.nsecsElapsed();
        if (last >= 0)
            gaps.append((t - last) / 1e6);
        last = t;
    });
    const double from = TestSupport::Simulator::now();
    const int rowsBefore = countRows(dir.file(QStringLiteral("db/Korvane.db3")));
    probe.start();
    // A real event loop, as the program runs: QTest::qWait sleeps 10 ms at a
    // time between its rounds of events, which the probe would count as stalls.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();

    QList<double> periods;
    double previous = -1;
    for (const auto &f : sim.frames()) {
        if (f.t < from || f.text != QByteArrayLiteral(":01030000FF1810D6"))
            continue;
        if (previous >= 0)
            periods.append((f.t - previous) * 1000.0);
        previous = f.t;
    }
    window.station().Com_Serie.close();
    const int rows = countRows(dir.file(QStringLiteral("db/Korvane.db3"))) - rowsBefore;
    std::printf("bench_slow_disk: %s, %d cores, %d s, %d ms per commit\n",
                qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount(), seconds,
                g_commitMs);
    std::printf("poll period (ms): median %.0f  p99 %.0f  max %.0f  (%lld chains)\n",
                percentile(periods, 50), percentile(periods, 99), percentile(periods, 100),
                qsizetype(periods.size()) + 1);
    std::printf("window thread, interval between 10 ms ticks (ms): p99 %.0f  longest stall %.0f\n",
                percentile(gaps, 99), percentile(gaps, 100));
    std::printf("rows stored meanwhile: %d\n", rows);
    return 0;
}
