// What a report costs the station while it is laid out: each report over
// 1 000 and 100 000 rows written as a PDF file, in rounds, with a chain of
// 50 ms step timers beside it as the poll runs its steps, and a 1 ms probe
// that finds the longest stretch in which the window thread did not look at
// its events (wall time, and the thread's own CPU time in that stretch,
// which the machine's other load touches less). Then the preview: the time
// to its first page, and the longest stretch while it pages on. All of it
// runs in the application's real event loop, as the program does; figures
// are medians over the rounds. With --pdf, writes both reports of a log to
// PDF files (for a look at their pages) and stops.
//
//   bench_report [--sizes 1000,100000] [--rounds 3] [--idle 10]
//   bench_report --pdf LOG.db3 OUTDIR

#include "bench/BenchStats.h"
#include "common/IntervalTimer.h"
#include "common/MessageBoxes.h"
#include "log/TFDM.h"
#include "log/ViewerSql.h"
#include "reports/ReportJob.h"
#include "reports/ReportOutput.h"
#include "reports/ReportPreview.h"
#include "reports/ReportRows.h"
#include "tests/support/LogFiller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

[[noreturn]] void fail(const QString &what) {
    std::fprintf(stderr, "bench_report: %s\n", qPrintable(what));
    std::exit(1);
}

QString printDate() {
    return ReportPainter::printDate(QDateTime::currentDateTime());
}

// CPU time of the calling thread, in seconds.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// CPU time of the whole process (every thread), in seconds.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

// Watches the window thread while something runs on it: the longest
// stretch between two ticks of a 1 ms probe, and how late each step of a
// chain of 50 ms timers ticks (each step starts the next and stops itself,
// as the poll's write and read steps do).
class WindowWatch {
public:
    WindowWatch() : m_stepA(QStringLiteral("A"), 50), m_stepB(QStringLiteral("B"), 50) {
        m_probe.setTimerType(Qt::PreciseTimer);
        m_probe.setInterval(1);
        QObject::connect(&m_probe, &QTimer::timeout, [this] { probeTick(); });
        QObject::connect(&m_stepA, &QTimer::timeout, [this] { step(m_stepA, m_stepB); });
        QObject::connect(&m_stepB, &QTimer::timeout, [this] { step(m_stepB, m_stepA); });
    }

    void start() {
        m_longestWallMs = m_longestCpuMs = 0;
        m_lateness.clear();
        m_gap.start();
        m_cpu = threadCpuSeconds();
        m_probe.start();
        m_stepStarted.start();
        m_stepA.start();
    }
    void stop() {
        m_probe.stop();
        m_stepA.stop();
        m_stepB.stop();
    }

    double longestWallMs() const { return m_longestWallMs; }
    double longestCpuMs() const { return m_longestCpuMs; }
    const QList<double> &lateness() const { return m_lateness; }

private:
    void probeTick() {
        const double cpu = threadCpuSeconds();
        m_longestWallMs = std::max(m_longestWallMs, m_gap.nsecsElapsed() / 1e6);
        m_longestCpuMs = std::max(m_longestCpuMs, (cpu - m_cpu) * 1000);
        m_cpu = cpu;
        m_gap.restart();
    }
    void step(IntervalTimer &own, IntervalTimer &next) {
        m_lateness << std::max(0.0, m_stepStarted.nsecsElapsed() / 1e6 - 50);
        m_stepStarted.restart();
        next.start();
        own.stop();
    }

    QTimer m_probe;
    IntervalTimer m_stepA, m_stepB;
    QElapsedTimer m_gap, m_stepStarted;
    double m_cpu = 0;
    double m_longestWallMs = 0, m_longestCpuMs = 0;
    QList<double> m_lateness;
};

// Runs `work` from the application's own event loop, as a button's handler
// runs, and returns when it has ended.
void fromEventLoop(const std::function<void()> &work) {
    QTimer::singleShot(0, [&] {
        work();
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
}

// Runs the application's event loop until `done` holds.
void loopUntil(const std::function<bool()> &done, int timeoutMs = 600000) {
    QEventLoop loop;
    QTimer check;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || waited.elapsed() > timeoutMs)
            loop.quit();
    });
    check.start(1);
    loop.exec();
    if (!done())
        fail(QStringLiteral("timed out"));
}

struct Round {
    double seconds = 0;    // wall
    double windowCpu = 0;  // the window thread's CPU seconds
    double processCpu = 0; // every thread's
    qint64 pages = 0;
    double longestWallMs = 0; // the window thread's longest stretch without events
    double longestCpuMs = 0;  // its own CPU time in the most costly stretch
    double lateP99 = 0, lateMax = 0;
};

Round writePdf(const ReportLayout &layout, ResultSet &set, const QString &path,
               WindowWatch *watch) {
    std::unique_ptr<QPrinter> printer = ReportOutput::pdfFile(path, layout);
    ReportRows rows(set.source(), set.isOpen());
    ReportJob job(layout, rows, printDate());
    Round r;
    fromEventLoop([&] {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuSeconds(), all = processCpuSeconds();
        if (watch)
            watch->start();
        if (job.print(*printer, nullptr) != ReportJob::Outcome::Done)
            fail(QStringLiteral("the report did not finish"));
        if (watch)
            watch->stop();
        r.seconds = t.nsecsElapsed() / 1e9;
        r.windowCpu = threadCpuSeconds() - cpu;
        r.processCpu = processCpuSeconds() - all;
    });
    r.pages = job.pagesPrinted();
    if (watch) {
        r.longestWallMs = watch->longestWallMs();
        r.longestCpuMs = watch->longestCpuMs();
        r.lateP99 = percentile(watch->lateness(), 99);
        r.lateMax = percentile(watch->lateness(), 100);
    }
    return r;
}

// The window thread alone for a while: what the machine's load does to a
// timer by itself.
Round idle(WindowWatch &watch, int ms) {
    Round r;
    fromEventLoop([&] {
        watch.start();
        QElapsedTimer t;
        t.start();
        loopUntil([&] { return t.elapsed() >= ms; });
        watch.stop();
    });
    r.longestWallMs = watch.longestWallMs();
    r.longestCpuMs = watch.longestCpuMs();
    r.lateP99 = percentile(watch.lateness(), 99);
    r.lateMax = percentile(watch.lateness(), 100);
    return r;
}

struct PreviewRound {
    double firstPageMs = 0;
    double openWallMs = 0, openCpuMs = 0;       // from opening to the first page
    double longestWallMs = 0, longestCpuMs = 0; // while paging
};

// The preview opened and paged on `pages` times, each page shown before the
// next is asked for.
PreviewRound preview(const ReportLayout &layout, ResultSet &set, WindowWatch &watch, int pages) {
    PreviewRound r;
    fromEventLoop([&] {
        QElapsedTimer t;
        t.start();
        watch.start();
        ReportPreview preview(layout, set.source(), set.isOpen(), printDate());
        preview.show();
        loopUntil([&] { return !preview.isLoading() && preview.currentPage() == 1; });
        r.firstPageMs = t.nsecsElapsed() / 1e6;
        watch.stop();
        r.openWallMs = watch.longestWallMs();
        r.openCpuMs = watch.longestCpuMs();
        watch.start();
        for (int n = 2; n <= std::min<qint64>(pages + 1, preview.pageCount()); ++n) {
            preview.nextPage();
            loopUntil([&] { return !preview.isLoading() && preview.currentPage() == n; });
        }
        watch.stop();
    });
    r.longestWallMs = watch.longestWallMs();
    r.longestCpuMs = watch.longestCpuMs();
    return r;
}

double median(const QList<Round> &rounds, double Round::*field) {
    QList<double> v;
    for (const Round &r : rounds)
        if (!std::isnan(r.*field))
            v << r.*field;
    return percentile(v, 50);
}

double median(const QList<PreviewRound> &rounds, double PreviewRound::*field) {
    QList<double> v;
    for (const PreviewRound &r : rounds)
        v << r.*field;
    return percentile(v, 50);
}

void openViewerTexts(TFDM &fdm, const QString &path) {
    fdm.ensureOpen(path);
    fdm.LecturaSQL.setSQL(ViewerSql::lecturaOpening());
    fdm.LecturaSQL.open();
    fdm.EscrituraSQL.setSQL(ViewerSql::escrituraOpening());
    fdm.EscrituraSQL.open();
    fdm.LecturaSQL.waitForIdle();
    fdm.EscrituraSQL.waitForIdle();
}

// "-" where no step fell due (a report shorter than a step).
QString milliseconds(double ms) {
    return std::isnan(ms) ? QStringLiteral("-") : QString::number(ms, 'f', 1);
}

QList<qint64> numbersAfter(const QStringList &args, const QString &option, QList<qint64> given) {
    const int at = int(args.indexOf(option));
    if (at > 0) {
        given.clear();
        for (const QString &n : args.value(at + 1).split(u','))
            given << n.toLongLong();
    }
    return given;
}

} // namespace

int main(int argc, char **argv) {
    runHeadless();
    QApplication app(argc, argv);
    MessageBoxes::setHandler([](const MessageBoxes::Box &box) -> MessageBoxes::Answer {
        fail(QStringLiteral("unexpected box: ") + box.text);
    });
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--pdf")) {
        TFDM fdm;
        openViewerTexts(fdm, args.value(2));
        const QString out = args.value(3);
        for (const ReportLayout &layout : {ReportLayout::inputs(), ReportLayout::commands()}) {
            ResultSet &set =
                layout.orientation == QPageLayout::Landscape ? fdm.LecturaSQL : fdm.EscrituraSQL;
            const Round run = writePdf(layout, set, out + u'/' + layout.title + ".pdf", nullptr);
            std::printf("%s: %lld pages in %.2f s\n", qPrintable(layout.title), run.pages,
                        run.seconds);
        }
        return 0;
    }

    const QList<qint64> sizes = numbersAfter(args, QStringLiteral("--sizes"), {1000, 100'000});
    const int rounds = int(numbersAfter(args, QStringLiteral("--rounds"), {3}).value(0));
    std::printf("bench_report: %s, %d cores, SQLite %s, Qt %s, load average %s at the start\n",
                qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount(),
                sqlite3_libversion(), qVersion(), qPrintable(loadAverage()));
    std::printf("medians of %d rounds; stretch: longest time the window thread did not look at "
                "its events, wall ms (its own CPU ms); late: a 50 ms step's lateness, ms\n",
                rounds);
    // As long as a long report lasts, so that its maxima compare with theirs.
    const int idleSeconds = int(numbersAfter(args, QStringLiteral("--idle"), {10}).value(0));
    WindowWatch watch;
    QList<Round> quiet;
    for (int i = 0; i < rounds; ++i)
        quiet << idle(watch, idleSeconds * 1000);
    std::printf("no report, %d s: stretch %.1f (%.1f), late p99 %.1f max %.1f\n", idleSeconds,
                median(quiet, &Round::longestWallMs), median(quiet, &Round::longestCpuMs),
                median(quiet, &Round::lateP99), median(quiet, &Round::lateMax));

    std::printf("%8s %-30s %6s %7s %8s %11s %12s %15s %8s %8s\n", "rows", "report", "pages",
                "PDF s", "pages/s", "window CPU", "process CPU", "stretch (CPU)", "late p99",
                "late max");
    for (qint64 size : sizes) {
        QTemporaryDir dir;
        const QString path = dir.filePath("Korvane.db3");
        LogFiller::Options options;
        options.lectura = size;
        options.escritura = size;
        if (!LogFiller::make(path, options))
            fail(QStringLiteral("cannot fill ") + path);
        TFDM fdm;
        openViewerTexts(fdm, path);
        for (const ReportLayout &layout : {ReportLayout::inputs(), ReportLayout::commands()}) {
            ResultSet &set =
                layout.orientation == QPageLayout::Landscape ? fdm.LecturaSQL : fdm.EscrituraSQL;
            QList<Round> runs;
            for (int i = 0; i < rounds; ++i)
                runs << writePdf(layout, set, dir.filePath("report.pdf"), &watch);
            std::printf("%8lld %-30s %6lld %7.2f %8.0f %10.2fs %11.2fs %8.1f (%4.1f) %8s %8s\n",
                        size, qPrintable(layout.title), runs.first().pages,
                        median(runs, &Round::seconds),
                        runs.first().pages / median(runs, &Round::seconds),
                        median(runs, &Round::windowCpu), median(runs, &Round::processCpu),
                        median(runs, &Round::longestWallMs), median(runs, &Round::longestCpuMs),
                        qPrintable(milliseconds(median(runs, &Round::lateP99))),
                        qPrintable(milliseconds(median(runs, &Round::lateMax))));
            std::fflush(stdout);
        }
        for (const ReportLayout &layout : {ReportLayout::inputs(), ReportLayout::commands()}) {
            ResultSet &set =
                layout.orientation == QPageLayout::Landscape ? fdm.LecturaSQL : fdm.EscrituraSQL;
            QList<PreviewRound> runs;
            for (int i = 0; i < rounds; ++i)
                runs << preview(layout, set, watch, 20);
            std::printf("%8lld %-30s preview: first page %.1f ms, stretch %.1f (%.1f); "
                        "paging on: stretch %.1f (%.1f)\n",
                        size, qPrintable(layout.title), median(runs, &PreviewRound::firstPageMs),
                        median(runs, &PreviewRound::openWallMs),
                        median(runs, &PreviewRound::openCpuMs),
                        median(runs, &PreviewRound::longestWallMs),
                        median(runs, &PreviewRound::longestCpuMs));
            std::fflush(stdout);
        }
    }
    std::printf("load average %s at the end\n", qPrintable(loadAverage()));
    return 0;
}
