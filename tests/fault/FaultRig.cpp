/*
 * Runs the station's real main window in this process against a simulated controller, reached
 * through a serial link path and a control pipe, and measures how it copes with one fault from a
 * Definition. prepare starts the simulator, opens the pipe and, for mail faults, the SMTP sink; it
 * then lets the fault's before hook change files or keys, and writes Config.ini. runStation builds
 * the window, wires the timers and schedules the fault's begin and end hooks. While the run goes
 * on, input changes, logger ticks and a 10 ms probe are recorded. finish then compares the
 * snapshots the logger had to keep with the rows in the SQLite file, judges recovery, and prints
 * one RESULT line of compact JSON before ending the event loop. The Definition is held by
 * reference, so it must outlive the Rig.
 */
#include "tests/fault/FaultRig.h"

#include "app/TFMain.h"
#include "common/MessageBoxes.h"
#include "log/PeriodicLogger.h"
#include "log/TFDM.h"
#include "notify/Notices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <cstdio>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace Fault {

namespace {

// The pipe lies inside the run's own folder; prepare and restartSimulator both pass this same
// path, so a restarted simulator reads the pipe the rig still holds open.
QString fifoPathIn(const TestSupport::ExeDir &dir) {
    return dir.file(QStringLiteral("korvane-sim.ctl"));
}

// The station's own settings: the simulator on COM1, every lamp and panel
// shown, a row a second (the interval is set after start-up), and, for the
// mail faults, notice 2 and the alarm on input 16.
QList<QPair<QString, QList<QPair<QString, QString>>>> defaultKeys(const Definition &f,
                                                                  const QString &link) {
    // Keys are kept in this order and written in it by stationConfig; DB follows the fault's
    // logging flag, so a fault with logging off starts with DB=No.
    QList<QPair<QString, QString>> com = {{"DataBits", "3"},
                                          {"StopBits", "0"},
                                          {"FlowControl", "2"},
                                          {"DB", f.logging ? "Si" : "No"},
                                          {"RecordTime", "0"}};
    // Lamps Ico1..Ico16 and panels Panel1..Panel4, each set to Si.
    QList<QPair<QString, QString>> icons, panels;
    for (int n = 1; n <= 16; ++n)
        icons.append({QStringLiteral("Ico%1").arg(n), QStringLiteral("Si")});
    for (int p = 1; p <= 4; ++p)
        panels.append({QStringLiteral("Panel%1").arg(p), QStringLiteral("Si")});
    QList<QPair<QString, QList<QPair<QString, QString>>>> keys = {
        {"Comunicacion", com},
        {"Puertos", {{"COM1", link}}},
        {"Iconos", icons},
        {"Paneles", panels},
    };
    // Only mail faults get an Alarmas section. prepare overwrites PuertoSMTP and ClaveMail through
    // setKey once the sink is up and the before hook has run.
    if (f.mail)
        keys.append({"Alarmas",
                     {{"Alarma1", "1"},
                      {"ServerSMTP", "127.0.0.1"},
                      {"PuertoSMTP", "0"},
                      {"Email", "estacion@planta.test"},
                      {"UsuarioMail", "user"},
                      {"ClaveMail", "secret"},
                      {"SinCifrar", "1"}, // the test server offers no encryption
                      {"EmailDestino", "guardia@planta.test"},
                      {"ReEnvio", "0"},
                      {"HabilitaMail2", "1"},
                      {"Asunto2", "Entrada 16"},
                      {"Mensaje2", "La entrada 16 esta activa"}}});
    return keys;
}

} // namespace

// The keys are built in the body, where dir already exists, because linkPath names a file inside
// it.
Rig::Rig(const Definition &fault) : m_fault(fault) {
    m_keys = defaultKeys(fault, linkPath());
    // A question would never be answered Yes: no disconnect, no quit.
    m_boxes.setDefaultYesNo(MessageBoxes::Answer::No);
}

// Timers stop first, so no probe or input change fires into a half-destroyed station. The window,
// built from *m_fdm, is reset before it. The fault's cleanup runs only once the station is gone,
// and only then is the helper killed and the pipe closed.
Rig::~Rig() {
    m_probe.stop();
    m_changer.stop();
    m_window.reset();
    m_fdm.reset();
    if (m_fault.cleanup)
        m_fault.cleanup(*this);
    stopHelper();
    if (m_fifo >= 0)
        ::close(m_fifo);
}

// Valid only after runStation has built the window; m_window is dereferenced without a check.
Station &Rig::station() const {
    return m_window->station();
}

// A matching key is overwritten in place. A missing key is appended to the first section of that
// name. A missing section is appended at the end with that one key. For example, on the default
// keys a first setKey on Planta adds [Planta] after the last section, and the next Planta key
// joins it.
void Rig::setKey(const QString &section, const QString &key, const QString &value) {
    for (auto &s : m_keys) {
        if (s.first != section)
            continue;
        for (auto &k : s.second) {
            if (k.first == key) {
                k.second = value;
                return;
            }
        }
        s.second.append({key, value});
        return;
    }
    m_keys.append({section, {{key, value}}});
}

// configPrefix goes before the first section header, so bytes a fault puts there are read as the
// top of the file. Each key is written as key=value with no quoting or escaping.
QByteArray Rig::stationConfig() const {
    QByteArray ini = configPrefix;
    for (const auto &s : m_keys) {
        ini += '[' + s.first.toUtf8() + "]\n";
        for (const auto &k : s.second)
            ini += k.first.toUtf8() + '=' + k.second.toUtf8() + '\n';
    }
    return ini;
}

// The analog values go as a comma list: kAnalog gives 193,210,227,244.
bool Rig::prepare(QString &error) {
    QString analog;
    for (int v : kAnalog)
        analog += (analog.isEmpty() ? "" : ",") + QString::number(v);
    if (!sim.start({QStringLiteral("--link"), linkPath(), QStringLiteral("--control"),
                    fifoPathIn(dir), QStringLiteral("--analog"), analog},
                   &error))
        return false;
    // The control pipe, held open for reading and writing: commands never
    // wait for the simulator, and a restarted simulator reads the same pipe.
    for (int i = 0; i < 200 && m_fifo < 0; ++i) {
        // Retried up to 200 times, 10 ms apart (about two seconds), until the pipe opens.
        // O_NONBLOCK makes a write to a full pipe fail at once instead of blocking, and
        // simulator() then only notes it.
        m_fifo = ::open(QFile::encodeName(fifoPathIn(dir)).constData(), O_RDWR | O_NONBLOCK);
        if (m_fifo < 0)
            QThread::msleep(10);
    }
    if (m_fifo < 0) {
        error = QStringLiteral("no control pipe");
        return false;
    }
    // The sink demands the login that the default mail keys carry. A port of 0 means it did not
    // listen.
    if (m_fault.mail) {
        sink = std::make_unique<TestSupport::SmtpSink>(QStringList{"--auth", "user:secret"});
        if (sink->port() == 0) {
            error = QStringLiteral("the SMTP server did not start");
            return false;
        }
        smtpPort = sink->portText();
    }
    // The before hook runs with the simulator and sink up, so it can still change smtpPort,
    // smtpPassword, configPrefix, configWhole or the keys before anything is written.
    if (m_fault.before)
        m_fault.before(*this);
    // These keys are set after the before hook, so a port or password that a mail fault chose
    // there is the one that reaches Config.ini.
    if (m_fault.mail) {
        setKey("Alarmas", "PuertoSMTP", smtpPort);
        setKey("Alarmas", "ClaveMail", smtpPassword);
    }
    // Once configWhole is set it replaces the generated file entirely; an empty array still counts
    // as set and writes an empty file.
    dir.writeConfig(configWhole ? *configWhole : stationConfig());
    return true;
}

// One command per line. With no pipe open the command is dropped; a failed write, such as a full
// pipe, only adds a mark to note.
void Rig::simulator(const QString &command) {
    const QByteArray line = command.toUtf8() + '\n';
    if (m_fifo >= 0 && ::write(m_fifo, line.constData(), size_t(line.size())) < 0)
        note += QStringLiteral(" [control pipe full]");
}

// Same arguments as prepare, but without an error text. m_fifo stays open across the restart, so
// later commands reach the new simulator.
bool Rig::restartSimulator() {
    QString analog;
    for (int v : kAnalog)
        analog += (analog.isEmpty() ? "" : ",") + QString::number(v);
    return sim.start({QStringLiteral("--link"), linkPath(), QStringLiteral("--control"),
                      fifoPathIn(dir), QStringLiteral("--analog"), analog});
}

// Any earlier helper is destroyed when the pointer is replaced. Output is gathered until it holds
// PORT n and ends in a newline (waitForPort), or holds READY. The call fails if the process does
// not start within 5 s, or if 10 s pass with nothing new.
bool Rig::startHelper(const QString &script, const QStringList &args, bool waitForPort) {
    helper = std::make_unique<QProcess>();
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper->start(QStringLiteral("/usr/bin/python3"),
                  QStringList{TestSupport::sourceDir() + "/tests/fault/" + script} + args);
    if (!helper->waitForStarted(5000))
        return false;
    QByteArray out;
    while (helper->waitForReadyRead(10000)) {
        out += helper->readAllStandardOutput();
        // For example, output "PORT 40123\n" gives mid "40123\n", trimmed to 40123; a port of 0 or
        // text that is not a number fails.
        if (waitForPort && out.contains("PORT ") && out.endsWith('\n')) {
            helperPort = out.mid(out.indexOf("PORT ") + 5).trimmed().toInt();
            return helperPort > 0;
        }
        if (!waitForPort && out.contains("READY"))
            return true;
    }
    return false;
}

// Kills without asking and waits up to 3 s. With no helper it does nothing, so the destructor can
// always call it.
void Rig::stopHelper() {
    if (!helper)
        return;
    helper->kill();
    helper->waitForFinished(3000);
    helper.reset();
}

// Counts the sink's recorded "message" events; 0 when the fault uses no mail, because the sink is
// only made then.
int Rig::messagesSoFar() {
    return sink ? int(sink->events(QStringLiteral("message")).size()) : 0;
}

// ---- the run -----------------------------------------------------------------

void Rig::runStation() {
    // Start-up time covers building TFDM and the whole TFMain constructor, and nothing after it.
    QElapsedTimer startup;
    startup.start();
    m_fdm = std::make_unique<TFDM>();
    m_window = std::make_unique<TFMain>(dir.path(), *m_fdm);
    m_startupMs = startup.elapsed();
    // A station that refuses to run beside another copy is reported at once; finish then sees no
    // ticks and no boxes beyond the start-up ones.
    if (m_window->refusedAsSecondCopy()) {
        note += QStringLiteral(" [refused as a second copy]");
        finish();
        return;
    }
    m_window->show();
    // m_atStart marks the newest row before this run logs anything, and finish reads only rows
    // after it. m_boxesAtStart separates start-up boxes from later ones.
    m_atStart = lastRow();
    m_boxesAtStart = m_boxes.count();
    // From here on, a box stays open until finish releases it.
    m_boxes.holdOpenUntilReleased();
    // now() counts from here, so startMs and durationMs are measured from the window being up.
    m_clock.start();

    // A row a second: the logger's own period is the settings' choice.
    IntervalTimer *timer = &station().TimerDB();
    // An inactive timer is left as the settings made it.
    if (timer->isActive())
        timer->setInterval(kStepMs);
    // Each tick is seen just before and just after the logger's own work.
    PeriodicLogger *logger = &station().logger();
    // Qt calls slots in connection order. Reconnecting the logger after beforeTick therefore puts
    // beforeTick first on each timeout, and afterTick last. If no such connection existed,
    // disconnect returns false, afterTick records each tick instead, and no tick length is
    // measured.
    m_tickOrderKnown =
        QObject::disconnect(timer, &QTimer::timeout, logger, &PeriodicLogger::TimerDBTimer);
    if (m_tickOrderKnown) {
        connect(timer, &QTimer::timeout, this, &Rig::beforeTick);
        connect(timer, &QTimer::timeout, logger, &PeriodicLogger::TimerDBTimer);
    }
    connect(timer, &QTimer::timeout, this, &Rig::afterTick);
    if (m_fault.mail)
        station().notices().setResendIntervalOverrideMs(1500);

    // A 10 ms probe on the same event loop. A gap much longer than 10 ms means the loop was busy;
    // the longest gap is kept, with the time of the probe that ended it.
    m_probe.setTimerType(Qt::PreciseTimer);
    m_probe.setInterval(10);
    connect(&m_probe, &QTimer::timeout, this, [this] {
        const qint64 t = now();
        if (m_lastProbe >= 0 && t - m_lastProbe > m_longestGap) {
            m_longestGap = t - m_lastProbe;
            m_longestGapAt = t;
        }
        m_lastProbe = t;
    });
    m_probe.start();

    // Inputs change once at once and then every kStepMs, so the first value is already set when
    // the first logger tick comes.
    m_changer.setInterval(kStepMs);
    connect(&m_changer, &QTimer::timeout, this, &Rig::changeInputs);
    changeInputs();
    m_changer.start();

    schedule();
    // The operator's click, on its own: a box it shows stays open.
    if (m_fault.connect)
        QTimer::singleShot(0, this, [this] { m_window->Conectar1Click(); });
}

// Both delays count from these calls, made right after m_clock started. With the defaults, 3000
// and 4000, the fault begins near 3 s and ends near 7 s. In mail faults the begin also turns input
// 16 on, which drives notice 2 and the alarm.
void Rig::schedule() {
    const int end = m_fault.startMs + m_fault.durationMs;
    QTimer::singleShot(m_fault.startMs, this, [this] {
        if (m_fault.mail) {
            m_input16 = true; // notice 2 and the alarm
            changeInputs();
        }
        if (m_fault.begin)
            m_fault.begin(*this);
    });
    QTimer::singleShot(end, this, [this] {
        if (m_fault.end)
            m_fault.end(*this);
        m_faultEndAt = now();
        m_messagesAtFaultEnd = messagesSoFar();
        // Inputs change two more times, then hold still, so that the last
        // state can be checked on the screen and in the log.
        QTimer::singleShot(2 * kStepMs + 200, this, [this] { m_frozen = true; });
        // With the default settleMs of 5000 the checks come well after the freeze at 2200 ms.
        QTimer::singleShot(m_fault.settleMs, this, [this] { finish(); });
    });
}

// Register 1 holds the step's low 7 bits, so input 8 never comes on. Register 2 holds step×5 in
// its low 6 bits, so input 15 never comes on, and bit 7 only when m_input16 is set. For example,
// step 3 gives 0x03 and 0x0F, and step 13 gives 0x0D and 65 & 0x3F = 0x01.
std::array<int, 6> Rig::truth() const {
    return {m_step & 0x7F, (m_input16 ? 0x80 : 0) | (m_step * 5 & 0x3F),
            kAnalog[0],    kAnalog[1],
            kAnalog[2],    kAnalog[3]};
}

// The frozen state is the last one sent, which finish compares with the screen and the log.
void Rig::changeInputs() {
    if (m_frozen)
        return;
    ++m_step;
    const auto t = truth();
    // Register 2 goes in the high byte and register 1 in the low, as four lowercase hex digits:
    // step 3 sends "inputs 0f03".
    simulator(QStringLiteral("inputs %1").arg(t[1] << 8 | t[0], 4, 16, QChar(u'0')));
}

// Registers 1..6 from the station's poll image, in truth()'s order, so the two arrays compare
// directly.
std::array<int, 6> Rig::image() const {
    std::array<int, 6> regs{};
    for (int n = 1; n <= 6; ++n)
        regs[n - 1] = station().poll().image().reg(n);
    return regs;
}

// Words outside these bounds can only come from a misread or corrupted row; for example a second
// word of 0x41 fails because input 15 is on.
bool Rig::valid(const std::array<qint64, 6> &w) const {
    // Inputs 1..7 and 9..14 change; 8 and 15 never come on; 16 only in the
    // mail faults; the analog values are constants or not read yet (0).
    if (w[0] < 0 || w[0] > 0x7F || w[1] < 0 || w[1] > 0xFF || (w[1] & 0x40) ||
        ((w[1] & 0x80) && !m_fault.mail))
        return false;
    for (int i = 0; i < 4; ++i)
        if (w[2 + i] != kAnalog[i] && w[2 + i] != 0)
            return false;
    return true;
}

// The most recent row, read on a connection of the rig's own (never the
// station's); not valid when the file cannot be read at the moment.
Rig::LastRow Rig::lastRow() const {
    // With keepOffDatabase the row comes back not valid. m_atStart then has rowid 0, and finish
    // reads every row in the table.
    LastRow row;
    if (keepOffDatabase)
        return row;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbPath()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db,
                               "select rowid,Word1,Word2,Word3,Word4,Word5,Word6 from Lectura "
                               "order by rowid desc limit 1",
                               -1, &st, nullptr) == SQLITE_OK) {
            // An empty table counts as valid with rowid 0, so finish has no earlier row to compare
            // the first snapshot against.
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                row.valid = true;
                row.rowid = sqlite3_column_int64(st, 0);
                for (int i = 0; i < 6; ++i)
                    row.words[i] = sqlite3_column_int64(st, i + 1);
            } else if (rc == SQLITE_DONE) {
                row.valid = true; // an empty table
            }
        }
        // sqlite3_finalize and sqlite3_close_v2 accept null. Cleanup therefore runs on every path,
        // including a failed open, whose handle must still be closed.
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return row;
}

// Taken just before the logger's slot in the same timeout, so the registers are those the tick
// meets, and connected tells whether a snapshot could be taken at all.
void Rig::beforeTick() {
    Tick tick;
    tick.t = now();
    tick.wall = QDateTime::currentDateTime();
    tick.regs = image();
    tick.connected = station().Com_Serie.connected();
    m_ticks.append(tick);
    m_tickStartedAt = now();
}

// Without a known order the tick is recorded after the logger's work, and no tick length can be
// measured.
void Rig::afterTick() {
    if (!m_tickOrderKnown)
        beforeTick();
    else
        m_longestTick = std::max(m_longestTick, now() - m_tickStartedAt);
}

void Rig::finish() {
    // Inputs stop changing, so the state compared below holds still even if the freeze has not
    // come yet.
    m_changer.stop();
    QJsonObject r;
    r["fault"] = m_fault.name;
    r["alive"] = true; // this runs on the station's own event loop
    r["startupMs"] = m_startupMs;
    r["boxes"] = m_boxes.count();
    r["boxesAtStart"] = m_boxesAtStart;
    r["boxesOpenAtEnd"] = m_boxes.openNow();
    if (m_boxes.count() > 0)
        r["firstBox"] = m_boxes.boxes().first().text.left(90).replace(u'\n', u' ');

    // The snapshots the logger had to keep: those taken while the port was
    // connected whose registers differ from the snapshot kept before. Each
    // must be in the log once everything is over, in the order taken and with
    // the time it was taken, whether it was taken during the fault or not.
    struct Kept {
        QDateTime wall;
        std::array<qint64, 6> words{};
    };
    // A tick is due when the port was connected and its words differ from the last due one.
    // Connected ticks A, A, B, A give A, B, A; a first A equal to the start row's words is
    // dropped.
    QList<Kept> due;
    std::optional<std::array<qint64, 6>> lastKept;
    if (m_atStart.valid && m_atStart.rowid > 0)
        lastKept = m_atStart.words;
    for (const Tick &t : m_ticks) {
        if (!t.connected)
            continue;
        std::array<qint64, 6> words{};
        for (int i = 0; i < 6; ++i)
            words[i] = t.regs[i];
        if (lastKept && *lastKept == words)
            continue;
        lastKept = words;
        due.append({t.wall, words});
    }
    struct Stored {
        QDateTime fecha;
        std::array<qint64, 6> words{};
        bool valid = true;
    };
    QList<Stored> rows;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(dbPath()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        // Only rows after the start row are read, in rowid order. Fecha is parsed as yyyy-MM-dd
        // HH:mm:ss; a text that does not parse gives an invalid date, which never matches below.
        const QByteArray sql = "select Fecha,Word1,Word2,Word3,Word4,Word5,Word6 from Lectura "
                               "where rowid > " +
                               QByteArray::number(m_atStart.rowid) + " order by rowid";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                Stored row;
                row.fecha = QDateTime::fromString(
                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))),
                    QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                for (int i = 0; i < 6; ++i)
                    row.words[i] = sqlite3_column_int64(st, i + 1);
                row.valid = valid(row.words);
                rows.append(row);
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    int stored = 0, lost = 0;
    qsizetype next = 0;
    // An in-order greedy match. Each due snapshot takes the first row from next onward that has
    // equal words and a time within 2 s of the tick; the next snapshot searches only after that
    // row. Extra rows cost nothing, but each snapshot without a match is lost. With due A, B and
    // stored B, A, A matches the second row and B is lost.
    for (const Kept &k : due) {
        qsizetype at = next;
        while (at < rows.size() && !(rows[at].words == k.words && rows[at].fecha.isValid() &&
                                     std::abs(rows[at].fecha.secsTo(k.wall)) <= 2))
            ++at;
        if (at < rows.size()) {
            ++stored;
            next = at + 1;
        } else {
            ++lost;
        }
    }
    // No tick may be missing once the fault is over (one period of grace).
    const qint64 after = (m_faultEndAt < 0 ? now() : m_faultEndAt) + kStepMs + 200;
    int ticksAfter = 0;
    for (const Tick &t : m_ticks)
        ticksAfter += t.t > after ? 1 : 0;
    const bool logging = m_window && station().settings().loggingOn();
    if (logging) {
        // Periods from the bound to now, less one for a tick in flight: 5000 ms gives 4 expected
        // ticks, and each missing one adds to lost.
        const int expected = int((now() - after) / kStepMs) - 1;
        if (ticksAfter < expected)
            lost += expected - ticksAfter;
    }
    r["ticksChanged"] = int(due.size());
    r["rowsStored"] = stored;
    r["lost"] = lost;
    // Rows that fail valid() are counted whether or not they matched a snapshot.
    const int wrong =
        int(std::count_if(rows.begin(), rows.end(), [](const Stored &s) { return !s.valid; }));
    r["wrongRows"] = wrong;
    r["longestGapMs"] = m_longestGap;
    r["longestGapAtMs"] = m_longestGapAt;
    r["longestTickMs"] = m_longestTick;

    // Recovered: back to normal by itself, every box still open.
    QStringList why;
    // Only when the operator connected: the port must be connected, the poll image must equal
    // truth(), each of the 16 inputs on screen must equal its bit, and with logging the newest row
    // must hold the same six words.
    if (m_window && m_fault.connect) {
        const auto t = truth();
        if (!station().Com_Serie.connected())
            why << QStringLiteral("not connected");
        else if (image() != t) {
            QStringList have, want;
            for (int i = 0; i < 6; ++i) {
                have << QString::number(image()[i], 16);
                want << QString::number(t[i], 16);
            }
            why << QStringLiteral("registers not current: %1 instead of %2")
                       .arg(have.join(u' '), want.join(u' '));
        }
        bool display = true;
        for (int n = 1; n <= 16; ++n) {
            // Inputs 1..8 are bits 0..7 of register 1 and inputs 9..16 bits 0..7 of register 2;
            // input 16 is bit 7 of t[1].
            const int bit = n <= 8 ? (t[0] >> (n - 1)) & 1 : (t[1] >> (n - 9)) & 1;
            display = display && station().display().inputs().input(n) == bit;
        }
        if (!display)
            why << QStringLiteral("screen not current");
        if (logging) {
            const LastRow last = lastRow();
            bool same = last.valid && last.rowid > 0;
            for (int i = 0; i < 6; ++i)
                same = same && last.words[i] == t[i];
            if (!same)
                why << QStringLiteral("last state not logged");
        }
    }
    // A mail fault needs at least one message sent after the fault ended, counted against the
    // figure taken at the end.
    if (m_fault.mail && messagesSoFar() <= m_messagesAtFaultEnd)
        why << QStringLiteral("no mail after the fault");
    QString extra;
    // A fault's own condition adds its reason to the list; the common checks above still apply.
    if (m_window && m_fault.recovered && !m_fault.recovered(*this, extra))
        why << extra;
    // When something failed, the count of rows the station still holds unwritten goes into the
    // note.
    if (logging && m_window && (!why.isEmpty() || lost > 0))
        note += QStringLiteral(" [rows waiting in the station: %1]")
                    .arg(station().logger().writer().pending());
    if (logging && !why.isEmpty()) {
        QStringList files;
        // Each file in db/ with its owner read and write bits in hex: 6000 for read-write, 4000
        // for read-only.
        for (const QFileInfo &f : QDir(dir.file(QStringLiteral("db"))).entryInfoList(QDir::Files))
            files << QStringLiteral("%1 %2")
                         .arg(f.fileName())
                         .arg(int(f.permissions() & (QFile::ReadOwner | QFile::WriteOwner)), 0, 16);
        note += QStringLiteral(" [db/: %1]").arg(files.join(QStringLiteral(", ")));
    }
    r["recovered"] = why.isEmpty();
    r["why"] = why.join(QStringLiteral(", "));
    r["note"] = note.trimmed();

    // A single line, flushed at once, so it is out before the process exits.
    std::printf("RESULT %s\n", QJsonDocument(r).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);

    // Every box held open closes now, and with them the run ends.
    m_boxes.answerAtOnce();
    m_boxes.release();
    QCoreApplication::exit(0);
}

} // namespace Fault
