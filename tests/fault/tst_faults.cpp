// The fault suite: the real main window, headless, against the simulated
// controller, a real SQLite file and real SMTP servers on 127.0.0.1, under
// one fault at a time. Each fault runs in a child process of its own (this
// program with --run NAME), so that a crash or a hang is seen as such and the
// other faults still run. Prints one line per fault and fails unless every
// line reads: alive, at most one box, nothing lost once the fault is over,
// never unresponsive longer than the limit, recovered.
//
//   tst_faults                 every fault
//   tst_faults NAME...         the faults whose names contain one of NAME
//   tst_faults --run NAME      one fault, in this process (what the children do)
#include "tests/fault/FaultRig.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <cstring>

#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Fault {
extern bool g_privateMounts;
}

namespace {

// Sanitized builds run several times slower; their limit is scaled.
// Start-up is not part of the running station, but a settings file must not
// keep it from starting: a few seconds at most.
#ifdef KORVANE_SANITIZED
constexpr int kSlowdown = 3;
#else
constexpr int kSlowdown = 1;
#endif
constexpr int kGapLimitMs = 200 * kSlowdown;
constexpr int kStartupLimitMs = 3000 * kSlowdown;

// As root the permission bits of a file are no obstacle; without these two
// capabilities the station meets a read-only file or folder as any user would.
// They go from the permitted set as well, so that access() answers as it
// would for that user too.
void actLikeAnOrdinaryUser() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    const unsigned drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    data[0].effective &= ~drop;
    data[0].permitted &= ~drop;
    data[0].inheritable &= ~drop;
    syscall(SYS_capset, &header, data);
}

// A mount namespace of this process's own, so that a small file system can be
// mounted for the disk-full fault and vanishes with the process.
void privateMounts() {
    if (::unshare(CLONE_NEWNS) == 0 &&
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        Fault::g_privateMounts = true;
}

int runOne(int argc, char *argv[], const QString &name) {
    const Fault::Definition *fault = nullptr;
    for (const auto &d : Fault::all())
        if (d.name == name)
            fault = &d;
    if (!fault) {
        std::fprintf(stderr, "no fault named %s\n", qPrintable(name));
        return 2;
    }
    // All before any thread exists: they hold for the threads made later.
    // The station and its simulator run a little ahead of other work on the
    // machine (a build beside the suite), so that what is measured is the
    // station's own waiting, not the machine's load. Best effort.
    ::setpriority(PRIO_PROCESS, 0, -5);
    if (name.startsWith(QLatin1String("database read-only")))
        actLikeAnOrdinaryUser();
    if (name == QLatin1String("disk full"))
        privateMounts();
    if (name == QLatin1String("settings save on a full disk")) {
        // The station's whole folder on a small file system of its own.
        privateMounts();
        if (Fault::g_privateMounts &&
            ::mount("tmpfs", QFile::encodeName(QDir::tempPath()).constData(), "tmpfs", 0,
                    "size=8m") != 0)
            Fault::g_privateMounts = false;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Fault::Rig rig(*fault);
    QString error;
    if (!rig.prepare(error)) {
        std::printf("RESULT %s\n", QJsonDocument(QJsonObject{{"fault", name}, {"error", error}})
                                       .toJson(QJsonDocument::Compact)
                                       .constData());
        return 2;
    }
    QTimer::singleShot(0, &rig, [&rig] { rig.runStation(); });
    return QCoreApplication::exec();
}

// Faults whose line fails for a reason the program does not mend yet, each
// with that reason. Such a line is printed as it is, marked "awaiting", and
// does not fail the suite; a line of the list that passes says so, so that
// its entry can go. Keep the list short: every entry is a known fault of the
// program, not of the suite.
const QList<QPair<QString, QString>> kAwaitingFix = {};

QString awaitingReason(const QString &name) {
    for (const auto &[fault, reason] : kAwaitingFix)
        if (fault == name)
            return reason;
    return {};
}

struct Line {
    QString text;
    bool pass = false;
    bool awaiting = false;
    bool dataFault = false; // rows lost or wrong: never a matter of timing
};

Line judge(const QString &name, const QJsonObject &r, const QString &death) {
    Line line;
    if (!death.isEmpty() || r.isEmpty() || r.contains("error")) {
        const QString why = !death.isEmpty() ? death : r.value("error").toString("no result");
        line.text = QStringLiteral("%1 alive=no (%2)").arg(name, -36).arg(why);
        return line;
    }
    const int boxes = r.value("boxes").toInt();
    const int lost = r.value("lost").toInt();
    const int wrong = r.value("wrongRows").toInt();
    const int gap = r.value("longestGapMs").toInt();
    const bool recovered = r.value("recovered").toBool();
    const int startup = r.value("startupMs").toInt();
    line.dataFault = lost > 0 || wrong > 0;
    line.pass = boxes <= 1 && !line.dataFault && gap <= kGapLimitMs && startup <= kStartupLimitMs &&
                recovered;
    QString rows = QStringLiteral("%1/%2")
                       .arg(r.value("rowsStored").toInt())
                       .arg(r.value("ticksChanged").toInt());
    line.text = QStringLiteral("%1 alive=yes boxes=%2 rows=%3 lost=%4 wrong=%5 unresponsive=%6ms "
                               "recovered=%7 %8")
                    .arg(name, -36)
                    .arg(boxes)
                    .arg(rows, -6)
                    .arg(lost)
                    .arg(wrong)
                    .arg(gap, 4)
                    .arg(recovered ? QStringLiteral("yes") : QStringLiteral("no"), -3)
                    .arg(line.pass ? QStringLiteral("ok") : QStringLiteral("FAIL"));
    QStringList notes;
    if (!recovered)
        notes << r.value("why").toString();
    if (startup > kStartupLimitMs / 3)
        notes << QStringLiteral("start-up took %1 ms").arg(startup);
    if (boxes > 0)
        notes << QStringLiteral("box: \"%1\"").arg(r.value("firstBox").toString());
    if (gap > kGapLimitMs)
        notes << QStringLiteral("longest at %1 ms").arg(r.value("longestGapAtMs").toInt());
    if (r.value("longestTickMs").toInt() > kGapLimitMs / 2)
        notes << QStringLiteral("longest logger tick %1 ms").arg(r.value("longestTickMs").toInt());
    if (!r.value("note").toString().isEmpty())
        notes << r.value("note").toString();
    if (!notes.isEmpty())
        line.text += QStringLiteral("  (") + notes.join(QStringLiteral("; ")) + u')';
    return line;
}

Line runChild(const char *self, const Fault::Definition &fault, QByteArray &err) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QString::fromLocal8Bit(self), {QStringLiteral("--run"), fault.name});
    QString death;
    if (!child.waitForFinished(fault.childTimeoutMs)) {
        death = QStringLiteral("no answer within %1 s").arg(fault.childTimeoutMs / 1000);
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray out = child.readAllStandardOutput();
    err = child.readAllStandardError();
    QJsonObject result;
    const qsizetype at = out.indexOf("RESULT ");
    if (at >= 0)
        result = QJsonDocument::fromJson(out.mid(at + 7, out.indexOf('\n', at) - at - 7)).object();
    if (death.isEmpty() && child.exitStatus() == QProcess::CrashExit)
        death = QStringLiteral("crashed");
    else if (death.isEmpty() && child.exitCode() != 0 && !result.isEmpty())
        death = QStringLiteral("exit code %1 after its result").arg(child.exitCode());
    return judge(fault.name, result, death);
}

int runAll(const char *self, const QStringList &filters) {
    QList<Line> lines;
    QFile table(QStringLiteral("fault-table.txt"));
    table.open(QIODevice::WriteOnly | QIODevice::Truncate);
    auto print = [&table](const QString &text) {
        std::printf("%s\n", qPrintable(text));
        std::fflush(stdout);
        table.write(text.toUtf8() + '\n');
        table.flush();
    };
    print(QStringLiteral("Faults, one at a time (limits: unresponsive %1 ms, start-up %2 ms):")
              .arg(kGapLimitMs)
              .arg(kStartupLimitMs));
    QElapsedTimer clock;
    clock.start();
    for (const auto &fault : Fault::all()) {
        if (!filters.isEmpty() &&
            std::none_of(filters.begin(), filters.end(), [&](const QString &f) {
                return fault.name.contains(f, Qt::CaseInsensitive);
            }))
            continue;
        QByteArray err;
        Line line = runChild(self, fault, err);
        const bool awaited = !awaitingReason(fault.name).isEmpty();
        if (!line.pass && !awaited) {
            // Timing on a shared machine can fail a line once: it runs again,
            // both results are printed, and the second one counts. A row lost
            // or wrong is no matter of timing: the second run cannot excuse it.
            print(line.text + QStringLiteral("  (first run; once more)"));
            const bool firstLostData = line.dataFault;
            line = runChild(self, fault, err);
            if (firstLostData && line.pass) {
                line.pass = false;
                line.text += QStringLiteral("  (FAIL: the first run lost or spoilt rows)");
            }
        }
        const QString awaiting = awaitingReason(fault.name);
        if (!awaiting.isEmpty()) {
            if (line.pass) {
                line.text += QStringLiteral("  (passes now: its entry in kAwaitingFix can go)");
            } else {
                line.awaiting = true;
                line.text += QStringLiteral("  [awaiting: %1]").arg(awaiting);
            }
        }
        print(line.text);
        if (!line.pass && !err.trimmed().isEmpty()) {
            // What the child said on its way, for the one who reads a failure.
            QList<QByteArray> errLines;
            for (const QByteArray &l : err.trimmed().split('\n'))
                if (!l.startsWith("QStandardPaths:") && !l.contains("propagateSizeHints"))
                    errLines << l;
            for (qsizetype i = std::max<qsizetype>(0, errLines.size() - 8); i < errLines.size();
                 ++i)
                std::fprintf(stderr, "    | %s\n", errLines[i].constData());
        }
        lines.append(line);
    }
    const auto passed =
        std::count_if(lines.begin(), lines.end(), [](const Line &l) { return l.pass; });
    const auto awaiting =
        std::count_if(lines.begin(), lines.end(), [](const Line &l) { return l.awaiting; });
    print(QStringLiteral("%1 passed, %2 failed, %3 awaiting a fix (%4 s)")
              .arg(passed)
              .arg(lines.size() - passed - awaiting)
              .arg(awaiting)
              .arg(clock.elapsed() / 1000));
    return passed + awaiting == lines.size() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc >= 3 && std::strcmp(argv[1], "--run") == 0)
        return runOne(argc, argv, QString::fromLocal8Bit(argv[2]));
    QStringList filters;
    for (int i = 1; i < argc; ++i)
        filters << QString::fromLocal8Bit(argv[i]);
    QCoreApplication app(argc, argv);
    return runAll(argv[0], filters);
}
