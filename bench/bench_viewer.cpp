// The log viewer over logs of 10 thousand, 1 million and 10 million
// snapshots: open to first paint, every sort order with the date filter off,
// over nearly everything and over one day, the navigator's "last", and the
// resident memory, with the indexes of the installed schema (and, with
// --old, with the date indexes only). With --full-wal the sorts are timed
// again (each the median of 3) once the write-ahead log holds a whole span
// between two of the program's checkpoints (rows stored one commit each
// after the fill, kept out of the file meanwhile), as the viewer finds it
// right before the logger's next checkpoint.
//
//   bench_viewer [--sizes 10000,1000000,10000000] [--old] [--full-wal]
//   bench_viewer --fill PATH LECTURA ESCRITURA [--old]   (makes a log and stops)

#include "bench/BenchRun.h"
#include "bench/BenchStats.h"
#include "common/MessageBoxes.h"
#include "log/TFDM.h"
#include "tests/support/LogFiller.h"
#include "viewer/DatePicker.h"
#include "viewer/DbNavigator.h"
#include "viewer/LogGrid.h"
#include "viewer/TFConsulta.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRadioButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>
#include <sqlite3.h>

namespace {

[[noreturn]] void fail(const QString &what) {
    std::fprintf(stderr, "bench_viewer: %s\n", qPrintable(what));
    std::exit(1);
}

// Resident and peak resident memory of this process, in MB.
double statusMb(const char *key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return NAN;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return NAN;
}

// Marks the first paint of a widget after it is armed.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Timing {
    double handlerMs = 0; // the click's own time on the window thread
    double totalMs = 0;   // until the first rows are in the grid
};

Timing timeClick(ResultSet &set, const std::function<void()> &click) {
    QElapsedTimer t;
    t.start();
    click();
    Timing timing;
    timing.handlerMs = t.nsecsElapsed() / 1e6;
    if (!set.waitForIdle(600000))
        fail(QStringLiteral("a fetch did not end"));
    QCoreApplication::processEvents();
    timing.totalMs = t.nsecsElapsed() / 1e6;
    return timing;
}

// Rows stored after the fill, one commit each on the program's own
// connection, until the write-ahead log holds what the program lets it hold
// before a checkpoint; the connection stays open (and the log unmerged)
// until the caller closes it.
std::unique_ptr<TFDM> fillWriteAheadLog(const QString &path, const LogFiller::Options &options) {
    auto fdm = std::make_unique<TFDM>();
    fdm->ensureOpen(path);
    sqlite3 *db = fdm->Conexion;
    auto pragma = [db](const char *sql) {
        sqlite3_stmt *st = nullptr;
        qint64 v = 0;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return v;
    };
    const qint64 spanBytes = pragma("PRAGMA wal_autocheckpoint") * pragma("PRAGMA page_size");
    sqlite3_wal_autocheckpoint(db, 0);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into Lectura values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    const QString wal = path + QStringLiteral("-wal");
    qint64 i = options.lectura;
    while (QFileInfo(wal).size() < spanBytes) {
        sqlite3_bind_text(insert, 1, LogFiller::fecha(options, i).toUtf8().constData(), -1,
                          SQLITE_TRANSIENT);
        const int w1 = LogFiller::word(i, 1), w2 = LogFiller::word(i, 2);
        for (int n = 0; n < 16; ++n) {
            const bool on = n < 8 ? (w1 >> n) & 1 : (w2 >> (n - 8)) & 1;
            sqlite3_bind_text(insert, 2 + n, on ? "Si" : "-", -1, SQLITE_STATIC);
        }
        for (int n = 1; n <= 6; ++n)
            sqlite3_bind_int(insert, 17 + n, LogFiller::word(i, n));
        if (sqlite3_step(insert) != SQLITE_DONE)
            fail(QStringLiteral("a row after the fill: ") + fdm->lastError());
        sqlite3_reset(insert);
        ++i;
    }
    sqlite3_finalize(insert);
    std::printf("write-ahead log: %lld rows stored after the fill, %.0f MB not yet checkpointed\n",
                i - options.lectura, QFileInfo(wal).size() / 1048576.0);
    return fdm;
}

bool g_fullWal = false;

void runSize(qint64 rows, bool oldSchema) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Korvane.db3"));
    LogFiller::Options options;
    options.lectura = rows;
    options.escritura = std::max<qint64>(rows / 10, 1000);
    options.sortIndexes = !oldSchema;
    QElapsedTimer fillClock;
    fillClock.start();
    // In a process of its own: the filler's large page cache must not count
    // in the viewer's resident memory.
    QStringList fillArgs{QStringLiteral("--fill"), path, QString::number(options.lectura),
                         QString::number(options.escritura)};
    fillArgs << QStringLiteral("--bench");
    if (oldSchema)
        fillArgs << QStringLiteral("--old");
    if (QProcess::execute(QCoreApplication::applicationFilePath(), fillArgs) != 0)
        fail(QStringLiteral("the fill failed"));
    const double fillS = fillClock.elapsed() / 1000.0;
    const double fileMb = QFileInfo(path).size() / 1048576.0;
    std::printf("\n== %lld snapshots, %lld commands%s: file %.0f MB, filled in %.1f s\n", rows,
                options.escritura, oldSchema ? " (date indexes only)" : "", fileMb, fillS);

    const double rssBefore = statusMb("VmRSS:");
    TFDM fdm;
    PaintWatch watch;
    QElapsedTimer t;
    t.start();
    auto *viewer = new TFConsulta(fdm, path);
    viewer->Grilla_Lectura->viewport()->installEventFilter(&watch);
    viewer->show();
    // A real event loop, looked at every millisecond (a spinning one would
    // take a core from the reader thread).
    if (!Bench::runUntil(
            [&] {
                return watch.painted && fdm.LecturaSQL.rowCount() > 0 && !fdm.LecturaSQL.isBusy();
            },
            600000, 1))
        fail(QStringLiteral("the viewer showed no rows"));
    const double firstPaintMs = t.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    std::printf("open to first paint %.1f ms; resident %.1f MB (%.1f MB more than before)\n",
                firstPaintMs, statusMb("VmRSS:"), statusMb("VmRSS:") - rssBefore);

    // Filters: nearly everything (from the first day, whose rows it leaves
    // out, to the last), and one day in the middle.
    const QDate firstDay = options.start.date();
    const QDate lastDay = options.start.addSecs(rows * options.stepSeconds).date();
    const QDate middle = firstDay.addDays(std::max<qint64>(1, firstDay.daysTo(lastDay) / 2));
    struct Filter {
        const char *name;
        bool on;
        QDate from, to;
    };
    const Filter filters[] = {{"off", false, firstDay, lastDay},
                              {"wide", true, firstDay, lastDay.addDays(1)},
                              {"one day", true, middle.addDays(-1), middle}};
    const char *columns[] = {"Fecha", "Valor 1", "Valor 2", "Valor 3", "Valor 4"};
    // Every sort of the inputs log, each the median of `repeats` clicks.
    auto sortAll = [&](int repeats) {
        QList<Timing> out;
        for (const Filter &f : filters) {
            viewer->ActivaFiltro1->setChecked(f.on);
            viewer->ActivaFiltro1Click();
            viewer->FechaDesde->setDate(f.from);
            viewer->FechaHasta->setDate(f.to);
            for (int c = 0; c < 5; ++c)
                for (bool desc : {true, false}) {
                    viewer->OrdenPor->setCurrentIndex(c);
                    (desc ? viewer->Desc : viewer->Asc)->setChecked(true);
                    QList<Timing> runs;
                    for (int i = 0; i < repeats; ++i)
                        runs << timeClick(fdm.LecturaSQL, [&] { viewer->btnOrdenaLecturaClick(); });
                    std::sort(runs.begin(), runs.end(), [](const Timing &a, const Timing &b) {
                        return a.totalMs < b.totalMs;
                    });
                    out << runs[(runs.size() - 1) / 2];
                }
        }
        return out;
    };
    // With --full-wal, each sort is timed (median of 3) with the log merged
    // into the file, then again with a span of log unmerged.
    const int repeats = g_fullWal ? 3 : 1;
    const QList<Timing> merged = sortAll(repeats);
    std::unique_ptr<TFDM> walHolder;
    QList<Timing> unmerged;
    if (g_fullWal) {
        walHolder = fillWriteAheadLog(path, options);
        unmerged = sortAll(repeats);
    }
    std::printf("%-10s %-8s %-5s %12s %12s", "sort", "filter", "dir", "handler ms", "rows in ms");
    if (g_fullWal)
        std::printf("  | with the log unmerged: %10s %10s", "handler", "rows in");
    std::printf("\n");
    double worstTotal = 0, worstHandler = 0, worstUnmerged = 0;
    QList<double> totals, unmergedTotals;
    int k = 0;
    for (const Filter &f : filters)
        for (int c = 0; c < 5; ++c)
            for (bool desc : {true, false}) {
                const Timing &tm = merged[k];
                worstTotal = std::max(worstTotal, tm.totalMs);
                worstHandler = std::max(worstHandler, tm.handlerMs);
                totals << tm.totalMs;
                std::printf("%-10s %-8s %-5s %12.1f %12.1f", columns[c], f.name,
                            desc ? "Desc" : "Asc", tm.handlerMs, tm.totalMs);
                if (g_fullWal) {
                    const Timing &u = unmerged[k];
                    worstUnmerged = std::max(worstUnmerged, u.totalMs);
                    worstHandler = std::max(worstHandler, u.handlerMs);
                    unmergedTotals << u.totalMs;
                    std::printf("  | %33.1f %10.1f", u.handlerMs, u.totalMs);
                }
                std::printf("\n");
                ++k;
            }
    std::printf("inputs: slowest sort %.1f ms (median %.1f ms), longest click handler %.1f ms\n",
                worstTotal, percentile(totals, 50), worstHandler);
    if (g_fullWal)
        std::printf("inputs with the log unmerged: slowest sort %.1f ms (median %.1f ms)\n",
                    worstUnmerged, percentile(unmergedTotals, 50));

    // The navigator's last row, from the default opening order and from a
    // sort by value over the wide range.
    viewer->ActivaFiltro1->setChecked(false);
    viewer->ActivaFiltro1Click();
    viewer->FechaDesde->setDate(firstDay);
    viewer->FechaHasta->setDate(lastDay);
    viewer->OrdenPor->setCurrentIndex(0);
    viewer->Desc->setChecked(true);
    timeClick(fdm.LecturaSQL, [&] { viewer->btnOrdenaLecturaClick(); });
    Timing last =
        timeClick(fdm.LecturaSQL, [&] { viewer->DBNavigator1->click(DbNavigator::Last); });
    std::printf("navigator last (Fecha Desc): handler %.1f ms, row shown in %.1f ms\n",
                last.handlerMs, last.totalMs);
    viewer->ActivaFiltro1->setChecked(true);
    viewer->ActivaFiltro1Click();
    viewer->FechaHasta->setDate(lastDay.addDays(1));
    viewer->OrdenPor->setCurrentIndex(2);
    timeClick(fdm.LecturaSQL, [&] { viewer->btnOrdenaLecturaClick(); });
    last = timeClick(fdm.LecturaSQL, [&] { viewer->DBNavigator1->click(DbNavigator::Last); });
    std::printf("navigator last (Valor 2 Desc, wide filter): handler %.1f ms, row shown in "
                "%.1f ms\n",
                last.handlerMs, last.totalMs);

    double worstCommand = 0;
    for (int c = 0; c <= 9; ++c)
        for (bool desc : {true, false}) {
            viewer->OrdenPor2->setCurrentIndex(c);
            (desc ? viewer->Desc2 : viewer->Asc2)->setChecked(true);
            const Timing tm =
                timeClick(fdm.EscrituraSQL, [&] { viewer->BtnOrdenaEscrituraClick(); });
            worstCommand = std::max(worstCommand, tm.totalMs);
            worstHandler = std::max(worstHandler, tm.handlerMs);
        }
    std::printf("commands (%lld rows): slowest of the 20 sorts %.1f ms\n", options.escritura,
                worstCommand);
    std::printf("resident after everything %.1f MB, peak %.1f MB; longest click handler "
                "%.1f ms\n",
                statusMb("VmRSS:"), statusMb("VmHWM:"), worstHandler);
    viewer->close();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv) {
    runHeadless();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--fill")) {
        LogFiller::Options options;
        options.lectura = args.value(3).toLongLong();
        options.escritura = args.value(4).toLongLong();
        options.sortIndexes = !args.contains(QStringLiteral("--old"));
        // Alone (a screenshot's log), the rows end where the demo's begin: now.
        if (!args.contains(QStringLiteral("--bench")))
            options.start = QDateTime::currentDateTimeUtc().addSecs(-(options.lectura + 1) *
                                                                    options.stepSeconds);
        QString error;
        if (!LogFiller::make(args.value(2), options, &error))
            fail(error);
        return 0;
    }
    QList<qint64> sizes{10'000, 1'000'000, 10'000'000};
    const int s = int(args.indexOf(QStringLiteral("--sizes")));
    if (s > 0) {
        sizes.clear();
        for (const QString &n : args.value(s + 1).split(u','))
            sizes << n.toLongLong();
    }
    const bool old = args.contains(QStringLiteral("--old"));
    g_fullWal = args.contains(QStringLiteral("--full-wal"));
    MessageBoxes::setHandler([](const MessageBoxes::Box &box) -> MessageBoxes::Answer {
        fail(QStringLiteral("unexpected box: ") + box.text);
    });
    std::printf("bench_viewer: %s, %d cores, SQLite %s\n",
                qPrintable(QSysInfo::prettyProductName()), QThread::idealThreadCount(),
                sqlite3_libversion());
    for (qint64 rows : sizes)
        runSize(rows, old);
    return 0;
}
