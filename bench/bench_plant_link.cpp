// The plant link with a day of backlog: how fast the rows reach a real
// mosquitto broker (acknowledged), what the poll period does meanwhile, and
// what the link costs in CPU once it has caught up. The window thread runs
// a real event loop throughout; the CPU figures are medians of rounds of a
// fixed time in which nothing of the bench's own wakes the process (the
// simulator's record of the frames is read in both, alike), from the
// threads' own counters, thread by thread.
// Usage: bench_plant_link [seconds per round=30] [rows=86400] [rounds=3]
#include "BenchRun.h"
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
#include <QThread>
#include <cstdio>

namespace {

// The periods of Reloj_Principal, in ms, while it is recorded.
class PollPeriods {
public:
    explicit PollPeriods(TFMain &window) {
        m_clock.start();
        m_connection = QObject::connect(&window.station().poll().Reloj_Principal, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                periods.append((now - m_last) / 1e6);
            m_last = now;
        });
    }
    ~PollPeriods() { QObject::disconnect(m_connection); }
    QList<double> periods;

private:
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    QMetaObject::Connection m_connection;
};

// The longest gap between the ticks of a 10 ms timer on the window thread
// (its own wake-ups count in the CPU of the phase it runs in: only the
// backlog's).
class GapProbe {
public:
    GapProbe() {
        m_clock.start();
        m_tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            worstMs = std::max(worstMs, (now - m_lastTick) / 1e6);
            m_lastTick = now;
        });
        m_tick.start(10);
    }
    double worstMs = 0;

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_lastTick = 0;
};

void printPeriods(const char *what, const QList<double> &p, double worstGapMs = -1) {
    printf("%s: %lld periods, p50 %.1f ms, p99 %.1f ms, max %.1f ms", what,
           static_cast<long long>(p.size()), percentile(p, 50), percentile(p, 99),
           percentile(p, 100));
    if (worstGapMs >= 0)
        printf("; window thread's longest gap %.1f ms", worstGapMs);
    printf("\n");
}

QList<Bench::Round> cpuRounds(int rounds, int seconds) {
    QList<Bench::Round> out;
    for (int i = 0; i < rounds; ++i)
        out << Bench::round(::getpid(), seconds * 1000);
    return out;
}

} // namespace

int main(int argc, char *argv[]) {
    runHeadless();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    TestSupport::BoxRecorder boxes; // a box must not stop the run
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const qint64 rows = argc > 2 ? atoll(argv[2]) : 86400;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;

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
    Bench::runFor(3000);

    printf("machine: %s, %d cores\n", qPrintable(QSysInfo::prettyProductName()),
           QThread::idealThreadCount());

    // Without the link.
    QList<Bench::Round> alone;
    {
        PollPeriods poll(window);
        alone = cpuRounds(rounds, seconds);
        printPeriods("poll without the link", poll.periods);
    }

    // The link comes up with the whole log as backlog.
    PlantSettings s;
    s.Habilitado = true;
    s.Servidor = QStringLiteral("127.0.0.1");
    s.Puerto = broker.port();
    s.Estacion = QStringLiteral("banco");
    PlantLink &link = window.station().plant();
    QElapsedTimer t;
    t.start();
    double cpu0 = Bench::processCpuSeconds();
    link.configure(s, window.station().settings().databasePath());
    QElapsedTimer report;
    report.start();
    {
        PollPeriods poll(window);
        GapProbe probe;
        Bench::runUntil(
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
            600000, 250);
        const double backlogSeconds = t.elapsed() / 1000.0;
        const double backlogCpu = Bench::processCpuSeconds() - cpu0;
        const qint64 acked = link.status() ? link.status()->ackedLectura : 0;
        printf("backlog: %lld rows acknowledged in %.2f s = %.0f rows/s, CPU %.2f s\n",
               static_cast<long long>(acked), backlogSeconds, acked / backlogSeconds, backlogCpu);
        printPeriods("poll while the backlog goes out", poll.periods, probe.worstMs);
    }

    // Caught up: the live image once a second and the odd new row.
    Bench::runFor(5000);
    QList<Bench::Round> linked;
    {
        PollPeriods poll(window);
        linked = cpuRounds(rounds, seconds);
        printPeriods("poll with the link caught up", poll.periods);
    }
    Bench::printRounds("without the link", alone);
    Bench::printRounds("with the link caught up", linked);
    const double a = Bench::medianRound(alone).cpuPercent / 100.0;
    const double l = Bench::medianRound(linked).cpuPercent / 100.0;
    printf("CPU per hour (medians): %.1f s without the link, %.1f s with it (%.1f s for the "
           "link)\n",
           a * 3600, l * 3600, (l - a) * 3600);
    for (const auto &box : boxes.boxes())
        printf("box: %s\n", qPrintable(box.text));
    window.station().Com_Serie.close();
    return 0;
}
