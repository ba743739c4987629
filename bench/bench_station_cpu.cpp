// What the real program costs while nothing happens: the bundle's
// korvane-direct, run as an operator runs it (its own folder with its
// Config.ini and log, an X server: Xvfb), against the simulated controller
// on a pseudo-terminal and, for the plant link, a real mosquitto on
// loopback. For each state the program's CPU is read from its threads' own
// counters (/proc/PID/task: run time in ns and context switches) over rounds
// of a fixed time, and the median round is given with its threads:
//
//   started, not connected                      Conectar not used
//   connected, plant link off                   ConectarAlIniciar=1
//   connected, plant link on, values still      the same with [Planta] on
//   connected, plant link on, values changing   the simulator's inputs and one
//                                               analog value change every second
//
// The logger stores at its shortest period (10 s) and the alarm is on (input
// 16 stays off); nothing else of the bench runs in the program's process.
// Several bundles (a build of another commit, for instance) are measured in
// turn in the same run, state by state.
//
// Usage: bench_station_cpu [seconds per round=130] [rounds=3] [bundle folder...]
//        (the bundle folder holds korvane-direct with img/, alarm/, hlp/, db/)
#include "BenchRun.h"
#include "BenchStats.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

[[noreturn]] void fail(const QString &what) {
    std::fprintf(stderr, "bench_station_cpu: %s\n", qPrintable(what));
    std::exit(1);
}

// An X server of the bench's own, on the first free display.
class Xvfb {
public:
    bool start() {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"),
                         QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")});
        QByteArray out;
        Bench::runUntil(
            [&] {
                out += m_process.readAllStandardOutput();
                return out.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            10000, 50);
        if (!out.contains('\n'))
            return false;
        m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        return true;
    }
    ~Xvfb() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

enum class State { NotConnected, LinkOff, Still, Changing };
constexpr State kStates[] = {State::NotConnected, State::LinkOff, State::Still, State::Changing};

const char *stateName(State s) {
    switch (s) {
    case State::NotConnected:
        return "started, not connected";
    case State::LinkOff:
        return "connected, plant link off";
    case State::Still:
        return "connected, plant link on, values still";
    case State::Changing:
        return "connected, plant link on, values changing";
    }
    return "";
}

bool copyTree(const QString &from, const QString &to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(from).relativeFilePath(file);
        if (rel == QLatin1String("Config.ini") || rel.endsWith(QLatin1String("-wal")) ||
            rel.endsWith(QLatin1String("-shm")) || rel.startsWith(QLatin1String("ttyKORVANE")))
            continue;
        QDir().mkpath(QFileInfo(to + u'/' + rel).path());
        if (!QFile::copy(file, to + u'/' + rel))
            return false;
    }
    return true;
}

// One run of the program: its own copy of a bundle, its Config.ini, its
// temporary and runtime folders.
class Station {
public:
    Station(const QString &bundle, const QString &display, const QString &device, bool connect,
            int brokerPort) {
        m_dir = m_root.filePath(QStringLiteral("station"));
        if (!copyTree(bundle, m_dir))
            fail(QStringLiteral("cannot copy ") + bundle);
        QByteArray ini = "[Comunicacion]\nPuertoCom=0\nBaudRate=1\nDataBits=3\nStopBits=0\n"
                         "Parity=0\nFlowControl=2\nDB=Si\nRecordTime=0\nConectarAlIniciar=" +
                         QByteArray(connect ? "1" : "0") + "\n[Puertos]\nCOM1=" + device.toUtf8() +
                         "\n[Iconos]\n";
        for (int n = 1; n <= 16; ++n)
            ini += "Ico" + QByteArray::number(n) + "=Si\n";
        ini += "[Paneles]\n";
        for (int n = 1; n <= 4; ++n)
            ini += "Panel" + QByteArray::number(n) + "=Si\nA" + QByteArray::number(n) + "=100\nB" +
                   QByteArray::number(n) + "=255\n";
        ini += "[Alarmas]\nAlarma1=1\nHabilitaMail1=0\nHabilitaMail2=0\n";
        if (brokerPort > 0)
            ini += "[Planta]\nHabilitado=1\nServidor=127.0.0.1\nPuerto=" +
                   QByteArray::number(brokerPort) + "\nEstacion=banco\n";
        TestSupport::writeFile(m_dir + QStringLiteral("/Config.ini"), ini);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Its own lock scope and runtime folder.
        QDir(m_root.path()).mkdir(QStringLiteral("tmp"));
        QDir(m_root.path()).mkdir(QStringLiteral("runtime"));
        QFile(m_root.filePath(QStringLiteral("runtime")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        env.insert(QStringLiteral("TMPDIR"), m_root.filePath(QStringLiteral("tmp")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(m_root.filePath(QStringLiteral("output.txt")));
        m_process.setStandardErrorFile(m_root.filePath(QStringLiteral("output.txt")),
                                       QIODevice::Append);
        m_process.setWorkingDirectory(m_dir);
        m_process.start(m_dir + QStringLiteral("/korvane-direct"), {});
        if (!m_process.waitForStarted(10000))
            fail(QStringLiteral("korvane-direct did not start: ") + m_process.errorString());
    }
    ~Station() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    QByteArray output() const {
        return TestSupport::readFile(m_root.filePath(QStringLiteral("output.txt")));
    }

private:
    QTemporaryDir m_root;
    QString m_dir;
    QProcess m_process;
};

struct StateResult {
    QList<Bench::Round> rounds;
    QList<int> messages; // published by the program during each round
    QList<int> chains;   // poll chains during each round
};

// Changes the simulated controller's inputs 1..14 and one analog value every
// second (15 and 16 stay off: no alarm, no mail).
class Changer {
public:
    explicit Changer(TestSupport::Simulator &sim) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &sim] {
            ++m_k;
            sim.command(QStringLiteral("inputs %1").arg(m_k * 37 & 0x3FFF, 4, 16, QChar(u'0')));
            sim.command(QStringLiteral("analog %1 %2").arg(1 + m_k % 4).arg(m_k * 13 % 256));
        });
        m_timer.start(1000);
    }

private:
    QTimer m_timer;
    int m_k = 0;
};

StateResult measureState(int seconds, int rounds, TestSupport::Simulator &sim,
                         TestSupport::MqttSubscriber *published, const Station &station) {
    StateResult r;
    for (int i = 0; i < rounds; ++i) {
        sim.clearFrames();
        const qsizetype before = published ? published->messages().size() : 0;
        r.rounds << Bench::round(station.pid(), seconds * 1000);
        r.messages << int(published ? published->messages().size() - before : 0);
        int chains = 0;
        for (const auto &f : sim.frames())
            chains += f.text == QByteArrayLiteral(":01030000FF1810D6");
        r.chains << chains;
        const Bench::Round &last = r.rounds.last();
        std::printf("    round %d: %.3f %% of a core, %.1f wake-ups/s, %d chains polled, %d "
                    "messages published\n",
                    i + 1, last.cpuPercent, last.wakeups, chains, r.messages.last());
        std::fflush(stdout);
    }
    return r;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 130;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QStringList bundles;
    for (int i = 3; i < argc; ++i)
        bundles << QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
    if (bundles.isEmpty())
        bundles << TestSupport::bundleDir();
    for (const QString &b : std::as_const(bundles))
        if (!QFileInfo(b + QStringLiteral("/korvane-direct")).isExecutable())
            fail(b + QStringLiteral(" holds no korvane-direct"));
    // The alarm's player needs a device: SDL's silent one when the machine has none.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER") &&
        QDir(QStringLiteral("/dev/snd"))
            .entryList({QStringLiteral("pcmC*p")}, QDir::System)
            .isEmpty())
        qputenv("SDL_AUDIODRIVER", "dummy");
    constexpr int kWarmUpMs = 10000;

    Xvfb x;
    if (!x.start())
        fail(QStringLiteral("Xvfb did not start"));
    TestSupport::MqttBroker broker;
    if (!broker.start())
        fail(QStringLiteral("broker: ") + broker.error());

    std::printf("bench_station_cpu: %s, %d cores, %s; %d rounds of %d s per state, "
                "warm-up %d s; SDL_AUDIODRIVER=%s\n",
                qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount(),
                qPrintable(QSysInfo::kernelVersion()), rounds, seconds, kWarmUpMs / 1000,
                qgetenv("SDL_AUDIODRIVER").constData());

    // results[bundle][state]
    QList<QList<StateResult>> results(bundles.size(), QList<StateResult>(4));
    for (int b = 0; b < bundles.size(); ++b) {
        std::printf("\n== %s\n", qPrintable(bundles[b]));
        for (int group = 0; group < 3; ++group) {
            TestSupport::Simulator sim;
            if (!sim.start({QStringLiteral("--analog"), QStringLiteral("10,20,30,40"),
                            QStringLiteral("--inputs"), QStringLiteral("0005")}))
                fail(QStringLiteral("the simulator did not start"));
            const bool connect = group > 0;
            const bool link = group == 2;
            std::unique_ptr<TestSupport::MqttSubscriber> published;
            if (link) {
                published = std::make_unique<TestSupport::MqttSubscriber>(
                    broker.port(), QStringLiteral("korvane/#"));
                if (!published->waitSubscribed(QStringLiteral("korvane/prueba")))
                    fail(QStringLiteral("mosquitto_sub did not subscribe"));
            }
            Station station(bundles[b], x.display(), sim.devicePath(), connect,
                            link ? broker.port() : 0);
            if (connect && !sim.waitForFrames(6, 20000))
                fail(QStringLiteral("the program did not connect: ") + station.output());
            if (link && !published->waitFor(
                            [](const auto &m) {
                                return std::any_of(m.begin(), m.end(), [](const auto &x) {
                                    return x.topic != QLatin1String("korvane/prueba");
                                });
                            },
                            30000))
                fail(QStringLiteral("the plant link published nothing: ") + station.output());
            Bench::runFor(kWarmUpMs);
            if (!station.running())
                fail(QStringLiteral("the program ended: ") + station.output());
            const State first = group == 0   ? State::NotConnected
                                : group == 1 ? State::LinkOff
                                             : State::Still;
            std::printf("  %s\n", stateName(first));
            results[b][int(first)] = measureState(seconds, rounds, sim, published.get(), station);
            if (link) {
                Changer changer(sim);
                Bench::runFor(kWarmUpMs);
                std::printf("  %s\n", stateName(State::Changing));
                results[b][int(State::Changing)] =
                    measureState(seconds, rounds, sim, published.get(), station);
            }
            if (!station.running())
                fail(QStringLiteral("the program ended: ") + station.output());
        }
        for (State s : kStates) {
            std::printf("\n");
            Bench::printRounds(stateName(s), results[b][int(s)].rounds);
        }
    }

    std::printf("\n%-44s", "median CPU, % of a core (wake-ups/s)");
    for (int b = 0; b < bundles.size(); ++b)
        std::printf(" %20s", qPrintable(QStringLiteral("bundle %1").arg(b + 1)));
    std::printf("\n");
    for (State s : kStates) {
        std::printf("%-44s", stateName(s));
        for (int b = 0; b < bundles.size(); ++b) {
            const Bench::Round m = Bench::medianRound(results[b][int(s)].rounds);
            std::printf(" %11.3f (%6.1f)", m.cpuPercent, m.wakeups);
        }
        std::printf("\n");
    }
    for (int b = 0; b < bundles.size(); ++b)
        std::printf("bundle %d: %s\n", b + 1, qPrintable(bundles[b]));
    return 0;
}
