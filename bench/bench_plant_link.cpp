// The plant link with a day of backlog: how fast the rows reach a real
// mosquitto broker (acknowledged), what the poll period does meanwhile, and
// what the link costs in CPU once it has caught up.
// Usage: bench_plant_link [seconds=30] [rows=86400]
#include "BenchStats.h"
#include "app/TFMain.h"
#include "log/TFDM.h"
#include "plant/PlantLink.h"
#include "tests/support/LogFiller.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QTest>
#include <cstdio>
#include <sys/resource.h>

namespace {
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The longest gap between the ticks of a 10 ms timer on the window thread
// during the last pollPeriods().
double g_worstGapMs = 0;

// Periods of Reloj_Principal, in ms, while run() goes.
QList<double> pollPeriods(TFMain &window, const std::function<bool()> &done, int maxMs) {
    QList<double> periods;
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    qint64 lastTick = 0;
    g_worstGapMs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        g_worstGapMs = std::max(g_worstGapMs, (now - lastTick) / 1e6);
        lastTick = now;
    });
    tick.start(10);
    auto c = QObject::connect(&window.station().poll().Reloj_Principal, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            periods.append((now - last) / 1e6);
        last = now;
    });
    while (!done() && clock.elapsed() < maxMs)
        QTest::qWait(20);
    QObject::disconnect(c);
    return periods;
}

void printPeriods(const char *what, const QList<double> &p) {
    printf("%s: %lld periods, p50 %.1f ms, p99 %.1f ms, max %.1f ms; window thread's longest "
           "gap %.1f ms\n",
           what, static_cast<long long>(p.size()), percentile(p, 50), percentile(p, 99),
           percentile(p, 100), g_worstGapMs);
}
} // namespace

int main(int argc, char *argv[]) {
    runHeadless();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    TestSupport::BoxRecorder boxes; // a box must not stop the run
    const int seconds = argc > 1 ? atoi(argv[1]) : 30;
    const qint64 rows = argc > 2 ? atoll(argv[2]) : 86400;

    TestSupport::Simulator sim;
    if (!sim.start({QStringLiteral("--demo")}))
        return 1;
    TestSupport::MqttBroker broker;
    if (!broker.start()) {
        fprintf(stderr, "broker: %s\n", qPrintable(broker.error()));
        return 1;
    }
    TestSupport::ExeDir dir;
    LogFiller::Options fill;
    fill.lectura = rows;
    fill.escritura = 100;
    QString error;
    if (!LogFiller::make(dir.file(QStringLiteral("db/Korvane.db3")), fill, &error)) {
        fprintf(stderr, "log: %s\n", qPrintable(error));
        return 1;
    }
    QByteArray ini = "[Comunicacion]\nDataBits=3\nStopBits=0\nFlowControl=2\nDB=Si\n"
                     "RecordTime=-1\n[Puertos]\nCOM1=" +
                     sim.devicePath().toUtf8() + "\n[Paneles]\nPanel1=Si\nPanel2=Si\n";
    dir.writeConfig(ini);
    TFDM fdm;
    TFMain window(dir.path(), fdm);
    if (window.refusedAsSecondCopy()) {
        fprintf(stderr, "another copy of the program runs with this TMPDIR\n");
        return 1;
    }
    window.show();
    window.Conectar1Click();
    QTest::qWait(3000);

    printf("machine: %s, %d cores\n", qPrintable(QSysInfo::prettyProductName()),
           QThread::idealThreadCount());

    // Without the link.
    double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    const QList<double> alone = pollPeriods(
        window, [] { return false; }, seconds * 1000);
    const double cpuAlone = (cpuSeconds() - cpu0) / (t.elapsed() / 1000.0);
    printPeriods("poll without the link", alone);

    // The link comes up with the whole log as backlog.
    PlantSettings s;
    s.Habilitado = true;
    s.Servidor = QStringLiteral("127.0.0.1");
    s.Puerto = broker.port();
    s.Estacion = QStringLiteral("banco");
    PlantLink &link = window.station().plant();
    t.restart();
    cpu0 = cpuSeconds();
    link.configure(s, window.station().settings().databasePath());
    QElapsedTimer report;
    report.start();
    const QList<double> during = pollPeriods(
        window,
        [&] {
            const auto st = link.status();
            if (report.elapsed() > 5000 && st) {
                report.restart();
                printf("  ... %lld acknowledged, %lld published, state %d %s\n",
                       static_cast<long long>(st->ackedLectura),
                       static_cast<long long>(st->published), int(st->state),
                       qPrintable(st->reason));
            }
            return st && st->ackedLectura >= rows;
        },
        600000);
    const double backlogSeconds = t.elapsed() / 1000.0;
    const double backlogCpu = cpuSeconds() - cpu0;
    const qint64 acked = link.status() ? link.status()->ackedLectura : 0;
    printf("backlog: %lld rows acknowledged in %.2f s = %.0f rows/s, CPU %.2f s\n",
           static_cast<long long>(acked), backlogSeconds, acked / backlogSeconds, backlogCpu);
    printPeriods("poll while the backlog goes out", during);

    // Caught up: the live image once a second and the odd new row.
    cpu0 = cpuSeconds();
    t.restart();
    const QList<double> after = pollPeriods(
        window, [] { return false; }, seconds * 1000);
    const double cpuLinked = (cpuSeconds() - cpu0) / (t.elapsed() / 1000.0);
    printPeriods("poll with the link caught up", after);
    printf("CPU per hour: %.1f s without the link, %.1f s with it (%.1f s for the link)\n",
           cpuAlone * 3600, cpuLinked * 3600, (cpuLinked - cpuAlone) * 3600);
    for (const auto &box : boxes.boxes())
        printf("box: %s\n", qPrintable(box.text));
    window.station().Com_Serie.close();
    return 0;
}
