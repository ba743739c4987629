#include "common/WriteAccess.h"
#include "device/DeviceImage.h"
#include "device/InputState.h"
#include "log/PeriodicLogger.h"
#include "log/TFDM.h"
#include "settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const QString kFailure = QStringLiteral("Falla conexion con base de datos!");

// A connection of its own, as another program would hold it.
class Peer {
public:
    explicit Peer(const QString &path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~Peer() { sqlite3_close_v2(m_db); }
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == 0; }
    QStringList row(const QString &sql) {
        QStringList out;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                out << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
        sqlite3_finalize(stmt);
        return out;
    }
    int count(const char *table = "Lectura") {
        return row(QStringLiteral("select count(*) from %1").arg(table)).value(0).toInt();
    }

private:
    sqlite3 *m_db = nullptr;
};

// The logger as the main window holds it, on a copy of the installed database.
struct Rig {
    TestSupport::ExeDir exe;
    RuntimeSettings settings;
    DeviceImage image;
    bool connected = true;
    PeriodicLogger logger{settings, image, [this] { return connected; }};
    QList<bool> saving; // savingChanged, in order

    Rig() {
        settings.DbDir = exe.path() + QStringLiteral("/db/");
        settings.DbFileName = QStringLiteral("Korvane.db3");
        QObject::connect(&logger, &PeriodicLogger::savingChanged,
                         [this](bool on) { saving.append(on); });
        TestSupport::showWhatItTells(logger);
    }
    QString db() const { return settings.databasePath(); }
    void set(std::array<int32_t, 6> regs) { image.regs = regs; }
    // A tick, and the writer's work for it (its outcome not yet taken in).
    void tick() {
        logger.TimerDBTimer();
        QVERIFY(logger.writer().waitForIdle());
    }
    // What the writer and the tick left for the event loop (the outcome, its box).
    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void tickAndSettle() {
        tick();
        settle();
    }
};

} // namespace

class TstPeriodicLogger : public QObject {
    Q_OBJECT

private slots:
    void storesOneRowPerChange();
    void portClosedStoresNothingButOpens();
    void timerDrivesTheTicks();
    void columnNamesInAnyCase();
    void bitsComeFromTheRegistersOfTheTick();
    void storeFailuresKeepTheLoggerRetrying_data();
    void storeFailuresKeepTheLoggerRetrying();
    void aLockDoesNotHoldTheTickForSeconds();
    void unreachableFileIsReportedOncePerOutage();
    void outageKeepsSnapshotsInOrderWithTheirTime();
    void fullBacklogDropsTheOldestAndSaysHowMany();
    void cleanCloseWritesOrCountsWhatWaits();
    void theChangeRuleGoesOnFromWhatTheFileLastHeld();
    void triggersSomeoneElsePlantedAreToldOnce();
};

void TstPeriodicLogger::storesOneRowPerChange() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    Peer peer(rig.db());

    // An empty table: the first tick stores.
    rig.set({0x01, 0x02, 0, 128, 255, 7});
    rig.tick();
    QCOMPARE(peer.count(), 1);
    const QStringList row = peer.row("select * from Lectura");
    QCOMPARE(row.mid(1, 16), QStringList({"Si", "-", "-", "-", "-", "-", "-", "-", "-", "Si", "-",
                                          "-", "-", "-", "-", "-"}));
    QCOMPARE(row.mid(17), QStringList({"1", "2", "0", "128", "255", "7"}));
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                .match(row.at(0))
                .hasMatch());
    QCOMPARE(peer.row("select typeof(Word1) from Lectura").value(0), QStringLiteral("integer"));

    // Unchanged registers: nothing more.
    for (int i = 0; i < 3; ++i)
        rig.tick();
    QCOMPARE(peer.count(), 1);

    // A change that reverts before the tick leaves no trace.
    rig.set({0x01, 0x02, 0, 129, 255, 7});
    rig.set({0x01, 0x02, 0, 128, 255, 7});
    rig.tick();
    QCOMPARE(peer.count(), 1);

    // One analog value changes: one row, then quiet again.
    rig.set({0x01, 0x02, 0, 128, 254, 7});
    rig.tick();
    rig.tick();
    QCOMPARE(peer.count(), 2);
    QCOMPARE(peer.row("select Word5 from Lectura order by rowid desc limit 1").value(0),
             QStringLiteral("254"));

    QCOMPARE(boxes.count(), 0);
}

void TstPeriodicLogger::portClosedStoresNothingButOpens() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    rig.connected = false;
    rig.set({5, 0, 0, 0, 0, 0});
    QVERIFY(!rig.logger.writer().everOpened());
    rig.tick();
    QVERIFY(rig.logger.writer().everOpened());
    QCOMPARE(Peer(rig.db()).count(), 0);

    // The connection is opened even with the port closed, so a command sent
    // later is recorded.
    rig.connected = true;
    rig.tick();
    QCOMPARE(Peer(rig.db()).count(), 1);
    QCOMPARE(boxes.count(), 0);
}

void TstPeriodicLogger::timerDrivesTheTicks() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    QVERIFY(!rig.logger.TimerDB->isActive()); // disabled until armed
    QCOMPARE(rig.logger.TimerDB->objectName(), QStringLiteral("TimerDB"));

    rig.logger.arm(true, 1);
    QCOMPARE(rig.logger.TimerDB->interval(), 1000);
    QTest::qWait(600);
    // Arming again with the same period does not push the next tick back.
    rig.logger.arm(true, 1);
    QVERIFY(rig.logger.TimerDB->remainingTime() < 600);
    rig.set({3, 0, 0, 0, 0, 0});
    QTRY_COMPARE_WITH_TIMEOUT(Peer(rig.db()).count(), 1, 3000);

    rig.logger.arm(false, 1);
    QVERIFY(!rig.logger.TimerDB->isActive());
    rig.logger.arm(true, 12);
    QCOMPARE(rig.logger.TimerDB->interval(), 12000);
}

void TstPeriodicLogger::columnNamesInAnyCase() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    {
        Peer peer(rig.db());
        QVERIFY(peer.exec("drop table Lectura"));
        QVERIFY(peer.exec("create table LECTURA (FECHA text, BIT1 text, bit2 text, Bit3 text, "
                          "bIT4 text, BIT5 text, BIT6 text, BIT7 text, BIT8 text, BIT9 text, "
                          "BIT10 text, BIT11 text, BIT12 text, BIT13 text, BIT14 text, BIT15 text, "
                          "BIT16 text, WORD1 integer, WORD2 integer, word3 integer, "
                          "Word4 integer, WORD5 integer, WoRd6 integer, Extra text)"));
    }
    rig.set({0xFF, 0x80, 1, 2, 3, 4});
    rig.tick();
    rig.tick();
    Peer peer(rig.db());
    QCOMPARE(peer.count(), 1);
    QCOMPARE(peer.row("select BIT16, WORD2, Extra is null from LECTURA"),
             QStringList({"Si", "128", "1"}));
    QCOMPARE(boxes.count(), 0);
}

void TstPeriodicLogger::bitsComeFromTheRegistersOfTheTick() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    Peer peer(rig.db());
    rig.set({0, 0, 0, 0, 0, 0});
    rig.tick();
    // Register 2 changed after the last display pass: the input states the
    // pass computed are stale, the registers are not.
    rig.image.reg(2) = 128;
    rig.image.reg(1) = 1;
    rig.tick();
    QCOMPARE(peer.count(), 2);
    const QStringList row = peer.row("select * from Lectura order by rowid desc limit 1");
    QCOMPARE(row.mid(1, 16), QStringList({"Si", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-",
                                          "-", "-", "-", "-", "Si"}));
    QCOMPARE(row.mid(17, 2), QStringList({"1", "128"}));
    QCOMPARE(boxes.count(), 0);
}

void TstPeriodicLogger::storeFailuresKeepTheLoggerRetrying_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("missing table") << "missing table";
    QTest::newRow("read-only file") << "read-only";
    QTest::newRow("locked file") << "locked";
}

void TstPeriodicLogger::storeFailuresKeepTheLoggerRetrying() {
    QFETCH(QString, how);
    TestSupport::BoxRecorder boxes;
    Rig rig;
    const QString file = rig.db();
    const RuntimeSettings plain = rig.settings;
    std::unique_ptr<Peer> holder;
    if (how == "missing table") {
        QVERIFY(Peer(file).exec("alter table Lectura rename to Lectura_fuera"));
    } else if (how == "read-only") {
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
        if (::access(QFile::encodeName(file).constData(), W_OK) == 0) {
            // Permissions do not bind this user (root): open the same file
            // read-only through a URI instead.
            if (!sqlite3_compileoption_used("USE_URI"))
                QSKIP("permissions do not apply and URIs are off");
            rig.settings.DbDir = QStringLiteral("file:") + rig.settings.DbDir;
            rig.settings.DbFileName += QStringLiteral("?mode=ro");
        }
    } else {
        holder = std::make_unique<Peer>(file);
        QVERIFY(holder->exec("begin exclusive"));
    }

    rig.set({1, 0, 0, 0, 0, 0});
    rig.logger.arm(true, 10);
    rig.tick();
    QCOMPARE(boxes.count(), 0); // never inside the tick
    Rig::settle();
    QCOMPARE(boxes.count(), 1);
    // The text of old; a refusal by the permissions adds its cause below.
    const QString why = WriteAccess::cause(rig.settings.databasePath(), true);
    QCOMPARE(boxes.boxes().at(0).text, why.isEmpty() ? PeriodicLogger::failureText()
                                                     : PeriodicLogger::failureText() + u'\n' + why);
    QCOMPARE(boxes.boxes().at(0).kind, MessageBoxes::Kind::Error);
    QCOMPARE(boxes.boxes().at(0).buttons, MessageBoxes::Buttons::Ok);
    QVERIFY(rig.logger.TimerDB->isActive());
    QVERIFY(rig.logger.failing());
    QCOMPARE(rig.saving, QList<bool>({false}));

    // The outage goes on: no further box, and the logger keeps trying.
    rig.set({2, 0, 0, 0, 0, 0});
    rig.tickAndSettle();
    rig.tickAndSettle();
    QCOMPARE(boxes.count(), 1);
    QVERIFY(rig.logger.TimerDB->isActive());

    // The fault ends: the next tick stores the snapshots kept meanwhile, in
    // the order they were taken.
    holder.reset();
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    rig.settings = plain;
    if (how == "missing table")
        QVERIFY(Peer(file).exec("alter table Lectura_fuera rename to Lectura"));
    rig.tickAndSettle();
    QCOMPARE(Peer(file).count(), 2);
    QCOMPARE(Peer(file)
                 .row("select group_concat(Word1) from (select Word1 from Lectura order "
                      "by rowid)")
                 .value(0),
             QStringLiteral("1,2"));
    QVERIFY(!rig.logger.failing());
    QCOMPARE(rig.saving, QList<bool>({false, true}));

    // A later fault is a new outage, with a box of its own.
    QVERIFY(Peer(file).exec("alter table Lectura rename to Lectura_fuera"));
    rig.set({3, 0, 0, 0, 0, 0});
    rig.tickAndSettle();
    rig.tickAndSettle();
    QCOMPARE(boxes.count(), 2);
}

void TstPeriodicLogger::aLockDoesNotHoldTheTickForSeconds() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    Peer holder(rig.db());
    QVERIFY(holder.exec("begin exclusive"));
    rig.set({1, 0, 0, 0, 0, 0});
    QElapsedTimer clock;
    clock.start();
    rig.logger.TimerDBTimer();
    // Another writer holds the file: the tick hands the snapshot over and
    // returns; the writer waits and gives up, and tries again later.
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(rig.logger.writer().waitForIdle());
    Rig::settle();
    QVERIFY(rig.logger.failing());
    QVERIFY(holder.exec("commit"));
    rig.tickAndSettle();
    QCOMPARE(Peer(rig.db()).count(), 1);
    QCOMPARE(boxes.count(), 1);
}

void TstPeriodicLogger::unreachableFileIsReportedOncePerOutage() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    const QString dbDir = rig.exe.file("db");
    const QString aside = rig.exe.file("db-fuera");
    rig.logger.arm(true, 10);
    rig.set({1, 0, 0, 0, 0, 0});

    QVERIFY(QDir().rename(dbDir, aside));
    for (int i = 0; i < 3; ++i)
        rig.tickAndSettle();
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.lastText(), QStringLiteral("unable to open database file"));
    QCOMPARE(boxes.boxes().at(0).title, QStringLiteral("Korvane Direct 1.2"));
    QVERIFY(rig.logger.TimerDB->isActive()); // retries at the next tick
    QVERIFY(!QFile::exists(rig.db()));       // and never makes a file

    // The file is back: logging resumes by itself.
    QVERIFY(QDir().rename(aside, dbDir));
    rig.tick();
    QCOMPARE(Peer(rig.db()).count(), 1);

    // Taken away again while the connection is open: a new outage, one new
    // box, and no row goes to the vanished file.
    QVERIFY(QDir().rename(dbDir, aside));
    rig.set({2, 0, 0, 0, 0, 0});
    rig.tickAndSettle();
    rig.tickAndSettle();
    QCOMPARE(boxes.count(), 2);
    QVERIFY(QDir().rename(aside, dbDir));
    rig.tickAndSettle();
    QCOMPARE(Peer(rig.db()).count(), 2);
    QCOMPARE(boxes.count(), 2);
    QVERIFY(rig.logger.TimerDB->isActive());
}

void TstPeriodicLogger::outageKeepsSnapshotsInOrderWithTheirTime() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    const QString dbDir = rig.exe.file("db");
    const QString aside = rig.exe.file("db-fuera");
    rig.set({1, 0, 0, 0, 0, 0});
    rig.tick();
    QCOMPARE(Peer(rig.db()).count(), 1);

    // The database goes away; the inputs change four times, twice with no
    // change in between (the change rule applies to the snapshots as taken).
    QVERIFY(QDir().rename(dbDir, aside));
    rig.set({2, 0, 0, 0, 0, 0});
    const QByteArray takenFirst = LogWriter::now();
    rig.tickAndSettle();
    rig.tickAndSettle();
    rig.set({1, 0, 0, 0, 0, 0});
    rig.tickAndSettle();
    QTest::qWait(1100); // a later second for the snapshot below
    rig.set({3, 0, 0, 0, 0, 0});
    const QByteArray takenLast = LogWriter::now();
    rig.tickAndSettle();
    QCOMPARE(rig.logger.writer().pending(), 3);
    QCOMPARE(boxes.count(), 1);

    // Back: the kept snapshots go in first, with the time they were taken,
    // then the newer one.
    QTest::qWait(1100);
    QVERIFY(QDir().rename(aside, dbDir));
    rig.set({4, 0, 0, 0, 0, 0});
    rig.tickAndSettle();
    Peer peer(rig.db());
    QCOMPARE(peer.row("select group_concat(Word1) from (select Word1 from Lectura order by rowid)")
                 .value(0),
             QStringLiteral("1,2,1,3,4"));
    QCOMPARE(peer.row("select Fecha from Lectura where rowid = 2").value(0),
             QString::fromLatin1(takenFirst));
    QCOMPARE(peer.row("select Fecha, Bit1, Bit2 from Lectura where rowid = 4"),
             QStringList({QString::fromLatin1(takenLast), "Si", "Si"}));
    QVERIFY(peer.row("select Fecha from Lectura where rowid = 5").value(0) >
            QString::fromLatin1(takenLast));
    QCOMPARE(rig.logger.writer().pending(), 0);
    QVERIFY(!rig.logger.failing());
    QCOMPARE(boxes.count(), 1);
}

void TstPeriodicLogger::fullBacklogDropsTheOldestAndSaysHowMany() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    rig.logger.writer().setMaxPending(3);
    const QString dbDir = rig.exe.file("db");
    const QString aside = rig.exe.file("db-fuera");
    QVERIFY(QDir().rename(dbDir, aside));
    for (int v = 1; v <= 5; ++v) {
        rig.set({v, 0, 0, 0, 0, 0});
        rig.tickAndSettle();
    }
    QCOMPARE(rig.logger.writer().pending(), 3);
    QVERIFY(QDir().rename(aside, dbDir));
    rig.tickAndSettle();
    Rig::settle();
    QCOMPARE(Peer(rig.db())
                 .row("select group_concat(Word1) from (select Word1 from Lectura order by rowid)")
                 .value(0),
             QStringLiteral("3,4,5"));
    QCOMPARE(boxes.count(), 2);
    QCOMPARE(boxes.lastText(), PeriodicLogger::droppedText(2));
    QVERIFY(boxes.lastText().contains(QStringLiteral(" 2 ")));
}

void TstPeriodicLogger::cleanCloseWritesOrCountsWhatWaits() {
    TestSupport::BoxRecorder boxes;
    {
        // The database is back by the close: everything waiting is written.
        Rig rig;
        Peer holder(rig.db());
        QVERIFY(holder.exec("begin exclusive"));
        rig.logger.writer().setBusyTimeoutMs(50);
        rig.set({1, 0, 0, 0, 0, 0});
        rig.tickAndSettle();
        rig.set({2, 0, 0, 0, 0, 0});
        rig.tickAndSettle();
        QCOMPARE(rig.logger.writer().pending(), 2);
        QVERIFY(holder.exec("commit"));
        QVERIFY(!rig.logger.finish(3000));
        QCOMPARE(Peer(rig.db()).count(), 2);
        QCOMPARE(boxes.count(), 1); // the outage's box only
    }
    {
        // Still gone at the close: the operator is told how many rows are lost.
        Rig rig;
        QVERIFY(QDir().rename(rig.exe.file("db"), rig.exe.file("db-fuera")));
        rig.set({1, 0, 0, 0, 0, 0});
        rig.tickAndSettle();
        rig.set({2, 0, 0, 0, 0, 0});
        rig.tickAndSettle();
        const auto told = rig.logger.finish(300);
        QVERIFY(told);
        QCOMPARE(told->text, PeriodicLogger::unsavedText(2));
        QCOMPARE(told->kind, MessageBoxes::Kind::Error);
    }
}

void TstPeriodicLogger::theChangeRuleGoesOnFromWhatTheFileLastHeld() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    rig.set({1, 0, 0, 0, 0, 0});
    rig.tick();
    // Another program stores the state the controller then reaches.
    QVERIFY(Peer(rig.db()).exec("insert into Lectura (Fecha, Word1, Word2, Word3, Word4, Word5, "
                                "Word6) values ('2026-01-01 00:00:00', 5, 0, 0, 0, 0, 0)"));
    rig.set({5, 0, 0, 0, 0, 0});
    rig.tick();
    QCOMPARE(Peer(rig.db()).count(), 2);
    // The database goes away with nothing changed: nothing to keep, and
    // nothing stored twice once it is back.
    QVERIFY(QDir().rename(rig.exe.file("db"), rig.exe.file("db-fuera")));
    rig.tickAndSettle();
    QCOMPARE(rig.logger.writer().pending(), 0);
    QVERIFY(QDir().rename(rig.exe.file("db-fuera"), rig.exe.file("db")));
    rig.tickAndSettle();
    QCOMPARE(Peer(rig.db()).count(), 2);
}

// Every operator of the group may write the log's file: a trigger planted
// there could drop or forge rows unseen. Each such object is told once, in
// one box, and the station goes on logging; the program's own trigger,
// renamed along with its table and back, is no stranger.
void TstPeriodicLogger::triggersSomeoneElsePlantedAreToldOnce() {
    TestSupport::BoxRecorder boxes;
    Rig rig;
    QVERIFY(Peer(rig.db()).exec("create trigger Borra after insert on Lectura begin "
                                "delete from Lectura where rowid = new.rowid; end"));
    rig.logger.arm(true, 10);
    rig.set({1, 0, 0, 0, 0, 0});
    rig.tickAndSettle();
    QCOMPARE(boxes.count(), 1);
    QVERIFY2(boxes.lastText().contains(QStringLiteral("Borra")), qPrintable(boxes.lastText()));
    QVERIFY(rig.logger.TimerDB->isActive());
    rig.set({2, 0, 0, 0, 0, 0});
    rig.tickAndSettle();
    QCOMPARE(boxes.count(), 1);

    // Planted while the station runs: told at the next tick.
    QVERIFY(Peer(rig.db()).exec("drop trigger Borra"));
    QVERIFY(Peer(rig.db()).exec(
        "create view Resumen as select * from Lectura;"
        "create trigger Inventa after insert on Escritura begin insert into Lectura "
        "(Fecha, Word1) values ('2020-01-01 00:00:00', 99); end"));
    rig.set({3, 0, 0, 0, 0, 0});
    rig.tickAndSettle();
    QCOMPARE(boxes.count(), 2);
    QVERIFY(boxes.lastText().contains(QStringLiteral("Inventa")));
    QVERIFY(boxes.lastText().contains(QStringLiteral("Resumen")));
    QCOMPARE(Peer(rig.db()).count(), 1); // the row after Borra went
    QVERIFY(Peer(rig.db()).exec("drop trigger Inventa; drop view Resumen;"
                                "alter table Lectura rename to Apartada;"
                                "alter table Apartada rename to Lectura"));
    rig.set({4, 0, 0, 0, 0, 0});
    rig.tickAndSettle();
    QCOMPARE(Peer(rig.db()).count(), 2);
    QCOMPARE(boxes.count(), 2);
}

QTEST_MAIN(TstPeriodicLogger)
#include "tst_periodic_logger.moc"
