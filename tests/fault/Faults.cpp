// The faults, one at a time. Each keeps the station of FaultRig: the
// controller's inputs change every second and a row is due every second.
#include "app/TFMain.h"
#include "editor/PageAlarma.h"
#include "editor/TFConfig.h"
#include "plant/PlantLink.h"
#include "settings/ConfigFile.h"
#include "tests/fault/FaultRig.h"
#include "tests/support/FullDisk.h"
#include "tests/support/LogFiller.h"
#include "tests/support/SmtpSink.h"
#include "trends/TFTendencias.h"
#include "trends/TrendTime.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QThreadPool>

#include <atomic>
#include <csignal>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace Fault {

// Set by the runner when this process has a mount namespace of its own.
bool g_privateMounts = false;

namespace {

// The folder that the disk faults mount over and the read-only folder fault changes the mode of.
QString dbDir(Rig &r) {
    return r.dir.file(QStringLiteral("db"));
}

// The database and its -wal, -shm and -journal files; a missing one is skipped, QFile::remove just
// returning false.
void removeDatabase(Rig &r) {
    for (const char *tail : {"", "-wal", "-shm", "-journal"})
        QFile::remove(r.dbPath() + QLatin1String(tail));
}

// A consistent copy of the file (with what its write-ahead log holds), then
// the file deleted, with the write lock held throughout: a row the station
// stores goes either into the copy or, after the deletion, nowhere yet.
bool backupAndRemove(Rig &r) {
    // Three connections. lock takes the write lock with BEGIN IMMEDIATE, so the station cannot
    // commit during the copy. src reads the file, with the rows still only in its write-ahead log.
    // dst is the .bak file. lock and src wait up to 3 s for a busy database.
    const QByteArray from = QFile::encodeName(r.dbPath());
    const QByteArray to = QFile::encodeName(r.dbPath() + QStringLiteral(".bak"));
    sqlite3 *lock = nullptr, *src = nullptr, *dst = nullptr;
    bool ok =
        sqlite3_open_v2(from.constData(), &lock, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(from.constData(), &src, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open(to.constData(), &dst) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(lock, 3000);
        sqlite3_busy_timeout(src, 3000);
        ok = sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (ok) {
        // A step of -1 copies every page at once; anything but SQLITE_DONE counts as a failure.
        sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        sqlite3_backup_finish(b);
        // The copy goes back in the rollback-journal mode of a fresh file.
        sqlite3_exec(dst, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    // The files go while lock still holds its transaction, before any handle closes. They go even
    // when the copy failed, and the false result then puts a mark in the note.
    removeDatabase(r);
    sqlite3_close_v2(src);
    sqlite3_close_v2(lock);
    sqlite3_close_v2(dst);
    return ok;
}

// One statement on a read-write connection of its own, waiting up to 1 s for a lock. The
// connection is closed whether or not it opened.
bool execOn(const QString &path, const char *sql) {
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 1000);
        ok = sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close_v2(db);
    return ok;
}

// ---- disk full: a 1 MiB file system under db/, else a file-size limit ----
// Each stored row adds to the write-ahead log every page it touches (the row,
// the viewer's indexes, the trend summaries: some 36 KiB), so the file system
// must leave room for a few dozen rows once the filler is gone.

constexpr auto kFiller = "db/relleno.bin";

// Without a mount namespace of its own, begin and end fall back to a file-size limit. Otherwise
// the database bytes are read and the files removed; a 1 MiB tmpfs is mounted over db/ and the
// bytes written back, so the database lives on the small file system. If the mount fails, the
// bytes return to the folder and g_privateMounts is cleared, so the limit path is taken instead.
void diskFullBefore(Rig &r) {
    if (!g_privateMounts) {
        r.note = QStringLiteral("RLIMIT_FSIZE (no mount)");
        return;
    }
    const QByteArray db = TestSupport::readFile(r.dbPath());
    removeDatabase(r);
    if (::mount("tmpfs", QFile::encodeName(dbDir(r)).constData(), "tmpfs", 0, "size=1m") != 0) {
        TestSupport::writeFile(r.dbPath(), db);
        g_privateMounts = false;
        r.note = QStringLiteral("RLIMIT_FSIZE (mount refused)");
        return;
    }
    TestSupport::writeFile(r.dbPath(), db);
    r.note = QStringLiteral("tmpfs of 1 MiB");
}

// The filler is written in 4 KiB blocks, each flushed, until a write or flush falls short, that is
// until the tmpfs has no room left.
void diskFullBegin(Rig &r) {
    if (g_privateMounts) {
        QFile filler(r.dir.file(QLatin1String(kFiller)));
        if (filler.open(QIODevice::WriteOnly)) {
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        return;
    }
    // Every file may grow no further than the largest database file now.
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // process. The limit is the larger of the database and its -wal as they are at this moment.
    qint64 size = 0;
    for (const char *tail : {"", "-wal"})
        size = std::max(size, QFileInfo(r.dbPath() + QLatin1String(tail)).size());
    const rlimit limit{rlim_t(size), RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Removing the filler frees the tmpfs; otherwise the file-size limit is lifted for the whole
// process.
void diskFullEnd(Rig &r) {
    if (g_privateMounts) {
        QFile::remove(r.dir.file(QLatin1String(kFiller)));
        return;
    }
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
}

// ---- files the operator writes ---------------------------------------------------

// The editor over the station's own folder, beside the running station; what
// it saves is not applied (the rig's logging period must stay a second).
TFConfig *openEditor(Rig &r) {
    // The settings callback drops whatever is saved, so the running station keeps its settings;
    // the editor deletes itself when closed.
    auto *editor = new TFConfig(
        r.dir.path(), nullptr, [](const Settings &) {}, &r.window());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
    return editor;
}

// Config.ini as it was before the fault.
QByteArray &savedConfig() {
    // Filled at the start of the save fault and compared with Config.ini in its recovery check.
    static QByteArray bytes;
    return bytes;
}

// Rows LogFiller puts in the commands log; a whole commands export has this many lines plus one
// more.
constexpr int kExportRows = 300000;

// Exports both logs from the trend window, one after the other, until the
// fault is over: the commands log holds a few hundred thousand rows, the
// inputs log the rows the station stores meanwhile.
struct Exports {
    // Becomes null if the trend window is destroyed, and exportNext then stops.
    QPointer<TFTendencias> window;
    int started = 0;
    bool stop = false;
    // The files are checked and removed off the station's thread.
    std::atomic<int> whole{0};
    QMutex lock;
    QString problem;
    // Called from pool threads as well as the station's thread, hence the lock; only the first
    // problem is kept.
    void fail(const QString &text) {
        const QMutexLocker locked(&lock);
        if (problem.isEmpty())
            problem = text;
    }
};

Exports &exports() {
    static Exports e;
    return e;
}

// Exports alternate: even counts (0, 2, 4…) write the commands log and odd counts the inputs log,
// each to export<n>.csv. The file chooser is replaced, so no dialog asks. started goes up before
// the click, so the finished handler finds the file as started − 1 even if the export finishes
// inside the click.
void exportNext(Rig &r) {
    Exports &e = exports();
    if (e.stop || !e.window)
        return;
    const bool commands = e.started % 2 == 0;
    const QString target = r.dir.file(QStringLiteral("export%1.csv").arg(e.started));
    e.window->setFileChooser(
        [target](const QString &, const QString &, const QString &) { return target; });
    ++e.started;
    if (commands)
        e.window->BtnExportarComandosClick();
    else
        e.window->BtnExportarClick();
}

// The trend window is opened from the main window and found among its children; without it the
// fault records a problem and no export runs.
void csvExportBegin(Rig &r) {
    r.window().VerTendencias1Click();
    Exports &e = exports();
    e.window = r.window().findChild<TFTendencias *>();
    if (!e.window) {
        e.problem = QStringLiteral("no trend window");
        return;
    }
    e.window->BtnSemanaClick();
    // A failed export is recorded, and each file is checked on a pool thread. A commands export
    // needs exactly kExportRows + 1 lines, 300001; an inputs export counts as whole with any line
    // at all. The file is then removed. The next export starts from the event loop, not from
    // inside the signal.
    QObject::connect(e.window, &TFTendencias::exportFinished, &r, [&r](bool ok) {
        Exports &e = exports();
        const int n = e.started - 1;
        const QString target = r.dir.file(QStringLiteral("export%1.csv").arg(n));
        if (!ok)
            e.fail(QStringLiteral("export %1 failed").arg(n));
        QThreadPool::globalInstance()->start([target, n] {
            Exports &e = exports();
            const qint64 lines = TestSupport::readFile(target).count('\n');
            const bool commands = n % 2 == 0;
            if (commands && lines != kExportRows + 1)
                e.fail(QStringLiteral("export %1 has %2 lines").arg(n).arg(lines));
            else if (lines > 0)
                ++e.whole;
            QFile::remove(target);
        });
        QTimer::singleShot(0, &r, [&r] { exportNext(r); });
    });
    exportNext(r);
}

// ---- pictures ----------------------------------------------------------------

// The "on" picture of lamps 1..4 while input 1 comes and goes every second.
QString lamp(Rig &r) {
    return r.dir.file(QStringLiteral("img/Luz_Roja.png"));
}

// The copy is made before the station starts, so the picture is whole for the first display.
void keepLamp(Rig &r) {
    QFile::copy(lamp(r), lamp(r) + QStringLiteral(".orig"));
}

// The altered file is removed first, because QFile::copy does not overwrite an existing file.
void restoreLamp(Rig &r) {
    QFile::remove(lamp(r));
    QFile::copy(lamp(r) + QStringLiteral(".orig"), lamp(r));
}

// ---- mail --------------------------------------------------------------------

Definition mailFault(const QString &name, std::function<void(Rig &)> before) {
    // All mail faults share this end. The helper, if any, is killed, and the station's running
    // settings are pointed at the healthy sink with the right password; Config.ini stays as
    // written.
    Definition d;
    d.name = name;
    d.mail = true;
    d.before = std::move(before);
    d.end = [](Rig &r) {
        // The server is back (or the password mended): the station must
        // send by itself, with the settings it holds now.
        r.stopHelper();
        r.station().settings().SmtpPort = r.sink->portText();
        r.station().settings().SmtpPassword = QStringLiteral("secret");
    };
    return d;
}

// ---- the plant's broker ---------------------------------------------------------
// The station publishes to a real mosquitto broker on 127.0.0.1; once the
// fault is over the link must be up again with every stored row acknowledged,
// having reported the outage once.

void plantKeys(Rig &r, int port, const QString &host = QStringLiteral("127.0.0.1")) {
    // Set through setKey, so from a before hook these keys reach Config.ini when prepare writes
    // it.
    r.setKey(QStringLiteral("Planta"), QStringLiteral("Habilitado"), QStringLiteral("1"));
    r.setKey(QStringLiteral("Planta"), QStringLiteral("Servidor"), host);
    r.setKey(QStringLiteral("Planta"), QStringLiteral("Puerto"), QString::number(port));
    r.setKey(QStringLiteral("Planta"), QStringLiteral("Estacion"), QStringLiteral("fallas"));
}

void startBroker(Rig &r, const TestSupport::MqttBroker::Options &options = {}) {
    // A broker that does not start is noted, not fatal; plantCaughtUp then reports the link's
    // state.
    r.broker = std::make_unique<TestSupport::MqttBroker>(options);
    if (!r.broker->start())
        r.note += QStringLiteral(" [broker did not start: %1]").arg(r.broker->error());
}

// Gives -1 when the file cannot be opened or queried, and 0 for an empty Lectura through coalesce.
qint64 lastLecturaRowid(Rig &r) {
    qint64 last = -1;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(r.dbPath()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "select coalesce(max(rowid), 0) from Lectura", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            last = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return last;
}

// Recovered means the link reports a status, is Online, has acknowledged exactly the newest
// Lectura rowid, and has reported at most one outage. An acknowledgement of 40 with 42 rows gives
// "acknowledged 40 of 42 rows".
bool plantCaughtUp(Rig &r, QString &why) {
    const auto s = r.station().plant().status();
    if (!s) {
        why = QStringLiteral("plant link not running");
        return false;
    }
    if (s->state != PlantWorker::State::Online) {
        why = QStringLiteral("plant link not back: %1").arg(s->reason);
        return false;
    }
    const qint64 last = lastLecturaRowid(r);
    if (s->ackedLectura != last) {
        why =
            QStringLiteral("plant link acknowledged %1 of %2 rows").arg(s->ackedLectura).arg(last);
        return false;
    }
    if (s->outages > 1) {
        why = QStringLiteral("plant link reported %1 outages").arg(s->outages);
        return false;
    }
    return true;
}

// The operator mends the settings in the editor: the link takes them.
void plantSettingsMended(Rig &r, const std::function<void(PlantSettings &)> &mend) {
    // The link's current settings are copied, changed and handed back with the station's database
    // path; Config.ini is not touched.
    PlantSettings s = r.station().plant().settings();
    mend(s);
    r.station().plant().configure(s, r.station().settings().databasePath());
}

Definition plantFault(const QString &name) {
    // Shared by the broker faults: recovery is judged by plantCaughtUp, and each fault adds its
    // own hooks.
    Definition d;
    d.name = name;
    d.settleMs = 12000; // the link's back-off: 1, 2, 4, 8 s
    d.recovered = plantCaughtUp;
    return d;
}

// Each definition is moved into the list. all() builds it once, and Rig keeps a reference into it.
QList<Definition> make() {
    QList<Definition> list;
    auto add = [&list](Definition d) { list.append(std::move(d)); };

    // ---- the serial line ----
    for (const auto &[name, mode] :
         QList<QPair<QString, QString>>{{"controller silent", "silent"},
                                        {"replies 60 ms late", "late 60"},
                                        {"replies 400 ms late", "late 400"},
                                        {"noise on the line", "noise"},
                                        {"non-hex values", "nonhex"}}) {
        // The simulator's mode changes at begin and returns to normal at end, both through the
        // control pipe.
        Definition d;
        d.name = name;
        d.begin = [mode](Rig &r) { r.simulator("mode " + mode); };
        d.end = [](Rig &r) { r.simulator(QStringLiteral("mode normal")); };
        add(d);
    }
    {
        // The simulator closes the link at begin. At end a new one is started on the same link
        // path and pipe.
        Definition d;
        d.name = QStringLiteral("line closed and reopened");
        d.begin = [](Rig &r) { r.simulator(QStringLiteral("close")); };
        d.end = [](Rig &r) {
            if (!r.restartSimulator())
                r.note += QStringLiteral(" [simulator did not restart]");
        };
        add(d);
    }

    // ---- the database ----
    {
        // The file is renamed away before start-up and back at end. With startMs 0, end comes 4 s
        // after the window is up.
        Definition d;
        d.name = QStringLiteral("database missing");
        d.startMs = 0;
        d.before = [](Rig &r) {
            QFile::rename(r.dbPath(), r.dbPath() + QStringLiteral(".installed"));
        };
        d.end = [](Rig &r) {
            QFile::rename(r.dbPath() + QStringLiteral(".installed"), r.dbPath());
        };
        add(d);
    }
    {
        // keepOffDatabase keeps the rig's own reads away while the file is read-only. At end the
        // owner may write again; group and others stay read-only.
        Definition d;
        d.name = QStringLiteral("database read-only file");
        d.startMs = 0;
        d.before = [](Rig &r) {
            r.keepOffDatabase = true;
            QFile::setPermissions(r.dbPath(),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        };
        d.end = [](Rig &r) {
            QFile::setPermissions(r.dbPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther);
            r.keepOffDatabase = false;
        };
        add(d);
    }
    {
        // Mode 0555 lets no one create files in db/, so no -wal or -journal can appear there; end
        // restores 0755.
        Definition d;
        d.name = QStringLiteral("database read-only folder");
        d.startMs = 0;
        d.before = [](Rig &r) {
            r.keepOffDatabase = true;
            ::chmod(QFile::encodeName(dbDir(r)).constData(), 0555);
        };
        d.end = [](Rig &r) {
            ::chmod(QFile::encodeName(dbDir(r)).constData(), 0755);
            r.keepOffDatabase = false;
        };
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("database locked by another process");
        // The lock is held for six seconds. startHelper waits for the helper's READY, and a helper
        // that never says it leaves a mark in the note.
        d.durationMs = 6000;
        d.begin = [](Rig &r) {
            if (!r.startHelper(QStringLiteral("hold_lock.py"), {r.dbPath()}, false))
                r.note += QStringLiteral(" [lock not taken]");
        };
        d.end = [](Rig &r) { r.stopHelper(); };
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("database deleted and restored");
        // backupAndRemove leaves the .bak, and end renames it back into place.
        d.begin = [](Rig &r) {
            if (!backupAndRemove(r))
                r.note += QStringLiteral(" [no backup]");
        };
        d.end = [](Rig &r) { QFile::rename(r.dbPath() + QStringLiteral(".bak"), r.dbPath()); };
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("database lacking a table");
        // While Lectura is renamed, lastRow and finish find no such table.
        d.begin = [](Rig &r) {
            if (!execOn(r.dbPath(), "ALTER TABLE Lectura RENAME TO Lectura_apartada"))
                r.note += QStringLiteral(" [table not moved]");
        };
        d.end = [](Rig &r) {
            if (!execOn(r.dbPath(), "ALTER TABLE Lectura_apartada RENAME TO Lectura"))
                r.note += QStringLiteral(" [table not restored]");
        };
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("disk full");
        d.before = diskFullBefore;
        d.begin = diskFullBegin;
        d.end = diskFullEnd;
        // MNT_DETACH unmounts lazily, even with files still open on the tmpfs.
        d.cleanup = [](Rig &r) {
            if (g_privateMounts)
                ::umount2(QFile::encodeName(dbDir(r)).constData(), MNT_DETACH);
        };
        add(d);
    }

    // ---- the mail server ----
    add(mailFault(QStringLiteral("SMTP server down"),
                  [](Rig &r) { r.smtpPort = QString::number(TestSupport::deadPort()); }));
    // The helper prints PORT n, and that port is written as PuertoSMTP; mailFault's end later
    // points the station at the healthy sink.
    for (const auto &[name, after] : QList<QPair<QString, QString>>{
             {"SMTP stalls after greeting", "greeting"}, {"SMTP stalls after EHLO", "ehlo"}}) {
        add(mailFault(name, [after](Rig &r) {
            if (r.startHelper(QStringLiteral("smtp_stall.py"), {"--after", after}, true))
                r.smtpPort = QString::number(r.helperPort);
            else
                r.note += QStringLiteral(" [stalling server did not start]");
        }));
    }
    // prepare writes this password as ClaveMail; mailFault's end gives the station the right one.
    add(mailFault(QStringLiteral("SMTP refuses the password"),
                  [](Rig &r) { r.smtpPassword = QStringLiteral("equivocada"); }));

    // ---- the plant's broker ----
    {
        // The broker is made on a port with no listener, but not started; the station points at
        // that port from start-up, and end starts the broker there.
        Definition d = plantFault(QStringLiteral("plant broker down at start"));
        d.startMs = 0;
        d.before = [](Rig &r) {
            const int port = TestSupport::deadPort();
            r.broker = std::make_unique<TestSupport::MqttBroker>(
                TestSupport::MqttBroker::Options{{}, {}, false, port});
            plantKeys(r, port);
        };
        d.end = [](Rig &r) {
            if (!r.broker->start())
                r.note += QStringLiteral(" [broker did not start]");
        };
        add(d);
    }
    {
        Definition d = plantFault(QStringLiteral("plant broker down for a while"));
        d.durationMs = 6000;
        d.before = [](Rig &r) {
            startBroker(r);
            plantKeys(r, r.broker->port());
        };
        // Stopped at begin and started again at end, six seconds later.
        d.begin = [](Rig &r) { r.broker->stop(); };
        d.end = [](Rig &r) {
            if (!r.broker->start())
                r.note += QStringLiteral(" [broker did not start]");
        };
        add(d);
    }
    {
        Definition d = plantFault(QStringLiteral("plant broker restarted"));
        d.durationMs = 1000;
        d.before = [](Rig &r) {
            startBroker(r);
            plantKeys(r, r.broker->port());
        };
        // Stopped and started at once within begin; this fault has no end hook.
        d.begin = [](Rig &r) {
            r.broker->stop();
            if (!r.broker->start())
                r.note += QStringLiteral(" [broker did not start]");
        };
        add(d);
    }
    {
        // The station logs in over TLS with the broker's CA and a wrong password; end gives the
        // running link the right one.
        Definition d = plantFault(QStringLiteral("plant broker refuses the password"));
        d.startMs = 0;
        d.before = [](Rig &r) {
            // A password goes only over TLS.
            startBroker(r, {QStringLiteral("fallas"), QStringLiteral("buena"), true});
            plantKeys(r, r.broker->port(), QStringLiteral("localhost"));
            r.setKey(QStringLiteral("Planta"), QStringLiteral("TLS"), QStringLiteral("1"));
            r.setKey(QStringLiteral("Planta"), QStringLiteral("CA"), r.broker->caFile());
            r.setKey(QStringLiteral("Planta"), QStringLiteral("Usuario"), QStringLiteral("fallas"));
            r.setKey(QStringLiteral("Planta"), QStringLiteral("Clave"), QStringLiteral("mala"));
        };
        d.end = [](Rig &r) {
            plantSettingsMended(r, [](PlantSettings &s) { s.Clave = QStringLiteral("buena"); });
        };
        add(d);
    }
    {
        // The CA given to the station is not the broker's; end gives the running link the broker's
        // own.
        Definition d = plantFault(QStringLiteral("plant broker with another CA"));
        d.startMs = 0;
        d.before = [](Rig &r) {
            startBroker(r, {{}, {}, true});
            plantKeys(r, r.broker->port(), QStringLiteral("localhost"));
            r.setKey(QStringLiteral("Planta"), QStringLiteral("TLS"), QStringLiteral("1"));
            r.setKey(QStringLiteral("Planta"), QStringLiteral("CA"), r.broker->otherCaFile());
        };
        d.end = [](Rig &r) {
            const QString ca = r.broker->caFile();
            plantSettingsMended(r, [ca](PlantSettings &s) { s.CA = ca; });
        };
        add(d);
    }
    {
        Definition d = plantFault(QStringLiteral("plant broker accepts and stalls"));
        d.startMs = 0;
        d.durationMs = 6000;
        d.before = [](Rig &r) {
            // The stalling server holds the port the station is given.
            r.stall = std::make_unique<TestSupport::StallingServer>();
            plantKeys(r, r.stall->port());
        };
        d.end = [](Rig &r) {
            // The stalling server goes first, which frees the port for a broker on that same port,
            // where the station already points.
            const int port = r.stall->port();
            r.stall.reset();
            r.broker = std::make_unique<TestSupport::MqttBroker>(
                TestSupport::MqttBroker::Options{{}, {}, false, port});
            if (!r.broker->start())
                r.note += QStringLiteral(" [broker did not start]");
        };
        add(d);
    }

    // ---- Config.ini: the fault is there from start-up and stays ----
    {
        Definition d;
        d.name = QStringLiteral("Config.ini empty");
        d.startMs = 0;
        d.durationMs = 1000;
        d.logging = false;
        d.connect = false; // no port is known: the station waits disconnected
        // An empty configWhole writes a file of zero bytes. Recovery then checks the values the
        // station fell back to: PortIndex 0, BaudIndex 7, DbEnabled No and RecordSeconds 0.
        d.before = [](Rig &r) { r.configWhole = QByteArray(); };
        d.recovered = [](Rig &r, QString &why) {
            const RuntimeSettings &s = r.station().settings();
            if (s.PortIndex != 0 || s.BaudIndex != 7 || s.DbEnabled != "No" ||
                s.RecordSeconds != 0) {
                why = QStringLiteral("defaults not taken");
                return false;
            }
            return true;
        };
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("Config.ini binary");
        d.startMs = 0;
        d.durationMs = 1000;
        d.before = [](Rig &r) {
            // 64 KiB of bytes from a fixed seed, the same every run, then a newline before the
            // usual sections.
            QRandomGenerator random(20240917);
            QByteArray junk(64 * 1024, '\0');
            for (char &c : junk)
                c = char(random.bounded(256));
            r.configPrefix = junk + "\n";
        };
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("Config.ini of 16 MiB");
        d.startMs = 0;
        d.durationMs = 1000;
        // The timeout is doubled from the default 90 s to allow for reading a 16 MiB file.
        d.childTimeoutMs = 180000;
        d.before = [](Rig &r) {
            // A [Notas] section with one 16 MiB value, placed before the usual sections.
            r.configPrefix = "[Notas]\nTexto=" + QByteArray(16 * 1024 * 1024, 'x') + "\n";
        };
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("Config.ini out-of-range values");
        d.startMs = 0;
        d.durationMs = 1000;
        // Keys are written as given, some of them in sections the defaults lack. The run has no
        // check of its own; only the common checks apply.
        d.before = [](Rig &r) {
            for (const auto &[key, value] :
                 QList<QPair<QString, QString>>{{"PuertoCom", "77"},
                                                {"BaudRate", "-3"},
                                                {"Parity", "9"},
                                                {"StopBits", "-1"},
                                                {"RecordTime", "2147483647"}})
                r.setKey("Comunicacion", key, value);
            for (const auto &[key, value] :
                 QList<QPair<QString, QString>>{{"Decimal1", "9"},
                                                {"A1", "2147483647"},
                                                {"B1", "0"},
                                                {"C2", "-2147483648"},
                                                {"B3", "-1"},
                                                {"Decimal4", "-5"},
                                                {"A4", "99999999999999"}})
                r.setKey("Paneles", key, value);
            for (const auto &[key, value] :
                 QList<QPair<QString, QString>>{{"Icono1X", "-99999"},
                                                {"Icono2Y", "2147483647"},
                                                {"Panel1X", "100000"},
                                                {"Panel2Y", "-2147483648"}})
                r.setKey("Pantalla", key, value);
            for (const auto &[key, value] :
                 QList<QPair<QString, QString>>{{"ReEnvio", "-9"},
                                                {"Alarma1", "7"},
                                                {"HabilitaMail1", "-1"},
                                                {"PuertoSMTP", "99999999999"}})
                r.setKey("Alarmas", key, value);
        };
        add(d);
    }

    // ---- files the operator writes ----
    {
        Definition d;
        d.name = QStringLiteral("CSV export while logging");
        d.durationMs = 15000;
        d.before = [](Rig &r) {
            // 300000 commands rows a second apart, starting 300060 s ago, so the log ends about a
            // minute before now.
            LogFiller::Options options;
            options.escritura = kExportRows;
            options.stepSeconds = 1;
            options.start = TrendTime::toDateTime(TrendTime::now() - kExportRows - 60);
            QString error;
            if (!LogFiller::make(r.dbPath(), options, &error))
                r.note += QStringLiteral(" [log not made: %1]").arg(error);
        };
        d.begin = csvExportBegin;
        d.end = [](Rig &) { exports().stop = true; };
        // waitForDone lets every pending check finish before the count is read. Recovery needs no
        // problem and at least four whole exports.
        d.recovered = [](Rig &r, QString &why) {
            Exports &e = exports();
            QThreadPool::globalInstance()->waitForDone();
            r.note += QStringLiteral(" %1 of %2 exports whole").arg(e.whole.load()).arg(e.started);
            if (!e.problem.isEmpty())
                why = e.problem;
            else if (e.whole < 4)
                why = QStringLiteral("only %1 exports").arg(e.whole.load());
            return e.problem.isEmpty() && e.whole >= 4;
        };
        add(d);
    }
    {
        // The folder of Config.ini (a small file system of its own, the
        // database on another) has no room left when the operator saves.
        Definition d;
        d.name = QStringLiteral("settings save on a full disk");
        // db/ gets a 16 MiB tmpfs of its own, so filling the run's folder leaves the database room
        // to grow.
        d.before = [](Rig &r) {
            if (!g_privateMounts) {
                r.note = QStringLiteral("[no mount allowed: not run]");
                return;
            }
            const QByteArray db = TestSupport::readFile(r.dbPath());
            removeDatabase(r);
            ::mount("tmpfs", QFile::encodeName(dbDir(r)).constData(), "tmpfs", 0, "size=16m");
            TestSupport::writeFile(r.dbPath(), db);
        };
        d.begin = [](Rig &r) {
            // Config.ini is saved before anything else, so even a run without the mount has
            // something to compare with.
            savedConfig() = TestSupport::readFile(r.dir.file("Config.ini"));
            if (!g_privateMounts)
                return; // never fill a disk that is not the test's own
            // The subject is changed in the editor, and the save runs from the event loop after
            // the editor is shown.
            FullDisk::fill(r.dir.path());
            TFConfig *editor = openEditor(r);
            editor->Hoja_Alarma->texto_asunto[0]->setText(QStringLiteral("Bomba 2 detenida"));
            QTimer::singleShot(0, editor, [editor] { editor->Btn_GuardarClick(); });
        };
        // Frees the run's folder, so the recovery check can save there again.
        d.end = [](Rig &r) { QFile::remove(r.dir.file(QStringLiteral("relleno"))); };
        d.recovered = [](Rig &r, QString &why) {
            QStringList problems;
            // The save on the full disk must leave Config.ini byte for byte as before and no
            // temporary copy behind. Once there is room, a plain write must succeed.
            if (TestSupport::readFile(r.dir.file("Config.ini")) != savedConfig())
                problems << QStringLiteral("Config.ini changed");
            if (!QDir(r.dir.path())
                     .entryList({QStringLiteral("Config.ini.*"), QStringLiteral(".Config.ini.*")},
                                QDir::Files | QDir::Hidden)
                     .isEmpty())
                problems << QStringLiteral("temporary file left");
            if (r.window().findChildren<QWidget *>().isEmpty())
                problems << QStringLiteral("no windows");
            try {
                ConfigFile(r.dir.file("Config.ini")).writeString("Alarmas", "Asunto1", "otra vez");
            } catch (...) {
                problems << QStringLiteral("no save after the disk has room");
            }
            why = problems.join(QStringLiteral(", "));
            return problems.isEmpty();
        };
        d.cleanup = [](Rig &r) {
            if (g_privateMounts)
                ::umount2(QFile::encodeName(dbDir(r)).constData(), MNT_DETACH);
        };
        add(d);
    }
    {
        // Text of several lines pasted into the mail fields and saved.
        Definition d;
        d.name = QStringLiteral("pasted line break");
        // The same text, with CR LF and lines that look like a section and keys, is pasted into
        // the subject, the message and the recipient; the clipboard is set again before each
        // paste.
        d.begin = [](Rig &r) {
            TFConfig *editor = openEditor(r);
            const QString pasted = QStringLiteral("Bomba 2\r\n[Comunicacion]\nDB=No\nPuertoCom=5");
            for (QLineEdit *e :
                 {editor->Hoja_Alarma->texto_asunto[0], editor->Hoja_Alarma->texto_mensaje[0],
                  editor->Hoja_Alarma->texto_destino}) {
                e->clear();
                QGuiApplication::clipboard()->setText(pasted);
                e->paste();
            }
            QTimer::singleShot(0, editor, [editor] { editor->Btn_GuardarClick(); });
        };
        d.recovered = [](Rig &r, QString &why) {
            // What the next start would read: the station's own settings.
            const ConfigFile ini(r.dir.file("Config.ini"));
            const QString flat = QStringLiteral("Bomba 2 [Comunicacion] DB=No PuertoCom=5");
            QStringList problems;
            if (ini.readString("Comunicacion", "DB", "") != QStringLiteral("Si") ||
                ini.readInteger("Comunicacion", "PuertoCom", -1) != 0)
                problems << QStringLiteral("the pasted keys took effect");
            for (const char *key : {"Asunto1", "Mensaje1", "EmailDestino"})
                if (ini.readString("Alarmas", QLatin1String(key), "") != flat)
                    problems << QStringLiteral("%1 not as pasted").arg(QLatin1String(key));
            if (TestSupport::readFile(r.dir.file("Config.ini")).count("\n[") > 8)
                problems << QStringLiteral("sections added");
            why = problems.join(QStringLiteral(", "));
            return problems.isEmpty();
        };
        add(d);
    }

    // ---- pictures: a lamp's "on" picture goes bad while input 1 blinks ----
    {
        Definition d;
        d.name = QStringLiteral("picture missing");
        d.before = keepLamp;
        // The lamp's picture is removed while input 1 keeps blinking.
        d.begin = [](Rig &r) { QFile::remove(lamp(r)); };
        d.end = restoreLamp;
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("picture truncated");
        d.before = keepLamp;
        // The picture is cut to half its length, leaving a file that will not decode fully.
        d.begin = [](Rig &r) {
            QFile f(lamp(r));
            if (f.open(QIODevice::ReadWrite))
                f.resize(f.size() / 2);
        };
        d.end = restoreLamp;
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("picture of the wrong format");
        d.before = keepLamp;
        d.begin = [](Rig &r) {
            // JPEG bytes under the .png name.
            TestSupport::writeFile(
                lamp(r), TestSupport::readFile(r.dir.file(QStringLiteral("img/inicio.jpg"))));
        };
        d.end = restoreLamp;
        add(d);
    }
    {
        Definition d;
        d.name = QStringLiteral("status picture missing at connect");
        d.startMs = 0;
        // The picture is away from start-up; the operator's connect comes right after.
        d.before = [](Rig &r) {
            QFile::rename(r.dir.file(QStringLiteral("img/comon.png")),
                          r.dir.file(QStringLiteral("img/comon.png.apartada")));
        };
        d.end = [](Rig &r) {
            QFile::rename(r.dir.file(QStringLiteral("img/comon.png.apartada")),
                          r.dir.file(QStringLiteral("img/comon.png")));
        };
        add(d);
    }
    return list;
}

} // namespace

// Built on first call and kept for the life of the process, so the reference each Rig holds stays
// valid.
const QList<Definition> &all() {
    static const QList<Definition> list = make();
    return list;
}

} // namespace Fault
