// CPU time, wake-ups and resident memory of the main window connected to
// the simulated controller and polling. The station is a child process of
// this bench (this same program, started with --station): the bench's own
// work (reading the simulator's record of every frame) costs the station
// nothing, and the station's CPU comes from its threads' own counters
// (/proc/PID/task) over rounds of a fixed time, while the bench's event loop
// just waits. Usage: bench_connected_load [seconds per round=60] [rounds=3]
#include "BenchRun.h"
#include "BenchStats.h"
#include "app/TFMain.h"
#include "log/TFDM.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

long rssKbOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The station: connects and runs until its standard input closes.
int runStation(const QString &exeDir) {
    TestSupport::BoxRecorder boxes; // a box would wait for a click
    TFDM fdm;
    TFMain window(exeDir, fdm);
    window.show();
    window.Conectar1Click();
    if (!window.station().Com_Serie.connected()) {
        std::printf("FAILED connect\n");
        return 1;
    }
    std::printf("READY %lld\n", qint64(::getpid()));
    std::fflush(stdout);
    QThread *reader = QThread::create([] {
        char buf[64];
        while (::read(0, buf, sizeof buf) > 0) {
        }
    });
    QObject::connect(reader, &QThread::finished, qApp, [&] {
        std::printf("END boxes=%d\n", boxes.count());
        std::fflush(stdout);
        window.station().Com_Serie.close();
        QCoreApplication::quit();
    });
    reader->start();
    const int rc = QCoreApplication::exec();
    reader->wait(1000);
    return rc;
}

} // namespace

int main(int argc, char *argv[]) {
    runHeadless();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc >= 3 && std::strcmp(argv[1], "--station") == 0)
        return runStation(QString::fromLocal8Bit(argv[2]));
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    TestSupport::Simulator sim;
    if (!sim.start({QStringLiteral("--demo")}))
        return 1;
    TestSupport::ExeDir dir;
    QByteArray ini = "[Comunicacion]\nDataBits=3\nStopBits=0\nFlowControl=2\nDB=Si\n"
                     "[Puertos]\nCOM1=" +
                     sim.devicePath().toUtf8() + "\n[Iconos]\n";
    for (int n = 1; n <= 16; ++n)
        ini += "Ico" + QByteArray::number(n) + "=Si\n";
    ini += "[Paneles]\nPanel1=Si\nPanel2=Si\nPanel3=Si\nPanel4=Si\n";
    dir.writeConfig(ini);

    QProcess station;
    station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A lock scope of its own: another copy elsewhere on the machine is no concern of this run.
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp.path());
    station.setProcessEnvironment(env);
    station.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--station"), dir.path()});
    qint64 pid = 0;
    QByteArray out;
    Bench::runUntil(
        [&] {
            out += station.readAllStandardOutput();
            const int at = out.indexOf("READY ");
            if (at >= 0 && out.indexOf('\n', at) > 0)
                pid = out.mid(at + 6, out.indexOf('\n', at) - at - 6).toLongLong();
            return pid != 0 || out.contains("FAILED") || station.state() == QProcess::NotRunning;
        },
        20000);
    if (pid == 0) {
        std::fprintf(stderr, "the station did not start: %s\n", out.constData());
        return 1;
    }
    // The first cycles load what stays (pictures, fonts, the log's pages).
    Bench::runFor(5000);
    const long rss0 = rssKbOf(pid);
    std::printf("machine: %s, %d cores\n", qPrintable(QSysInfo::prettyProductName()),
                QThread::idealThreadCount());
    QList<Bench::Round> measured;
    for (int i = 0; i < rounds; ++i) {
        measured << Bench::round(pid, seconds * 1000);
        std::printf("  round %d: %.3f %% of a core, %.1f wake-ups/s\n", i + 1,
                    measured.last().cpuPercent, measured.last().wakeups);
        std::fflush(stdout);
    }
    Bench::printRounds("connected and polling (offscreen)", measured);
    std::printf("resident memory: %ld kB after start, %ld kB after the run\n", rss0, rssKbOf(pid));
    station.closeWriteChannel();
    if (!station.waitForFinished(10000))
        station.kill();
    return 0;
}
