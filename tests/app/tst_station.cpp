// The station as a whole, without its window: poll, display pass, notices,
// alarm and logger against the simulated controller, a real SMTP server and
// a real database, with boxes nobody clicks.
#include "app/Station.h"
#include "log/PeriodicLogger.h"
#include "log/TFDM.h"
#include "notify/AlarmPlayer.h"
#include "notify/Notices.h"
#include "tests/support/Simulator.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

using TestSupport::BoxRecorder;
using TestSupport::countRows;
using TestSupport::ExeDir;
using TestSupport::Simulator;
using TestSupport::SmtpSink;

class TstStation : public QObject {
    Q_OBJECT

    // Started as the window starts it, its boxes shown as the window shows
    // them.
    struct Rig {
        ExeDir dir;
        Simulator sim;
        SmtpSink mail{{"--no-auth-offer"}};
        TFDM fdm;
        Station s{fdm};

        // onLink: the controller's line at a fixed name, as an adapter's
        // by-id name, so that it can go away and come back.
        bool start(const QByteArray &extra, bool onLink = false) {
            if (!startLine(onLink) || mail.port() == 0)
                return false;
            dir.writeConfig(
                "[Comunicacion]\nDataBits=3\nStopBits=0\nFlowControl=2\n[Puertos]\nCOM1=" +
                (onLink ? link() : sim.devicePath()).toUtf8() +
                "\n[Alarmas]\nServerSMTP=127.0.0.1\nPuertoSMTP=" + mail.portText().toUtf8() +
                "\nEmail=planta@example.com\nEmailDestino=jefe@example.com\n" + extra);
            TestSupport::showWhatItTells(s);
            s.start(dir.path());
            return s.useConfiguredIcons().isEmpty() && !s.openAlarm();
        }
        bool startLine(bool onLink = true) {
            return onLink ? sim.start({"--link", link()}) : sim.start();
        }
        bool connect() { return s.connectPort({}); }
        QString link() const { return dir.file("ttyKORVANE"); }
        QString db() const { return dir.file("db/Korvane.db3"); }
        QStringList frames(double since = 0) const {
            QStringList out;
            for (const auto &f : sim.frames())
                if (f.t >= since)
                    out << QString::fromLatin1(f.text);
            return out;
        }
    };

private slots:
    void notice2GoesOutBeforeTheAlarmInTheSamePass() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start("HabilitaMail2=1\nAlarma1=1\n"));
        Station &s = r.s;
        int passes = 0, passAtHandOver = -1, passFirstPlaying = -1;
        bool playingAtHandOver = true;
        connect(&s.notices(), &Notices::handedOver, this, [&](int notice, bool first) {
            if (notice == 2 && first && passAtHandOver < 0) {
                passAtHandOver = passes;
                playingAtHandOver = s.PlayAlarma1().isPlaying();
            }
        });
        // Connected after the station's own handler: runs right after each pass.
        connect(&s.display().Reloj_Graficos, &QTimer::timeout, this, [&] {
            ++passes;
            if (passFirstPlaying < 0 && s.PlayAlarma1().isPlaying())
                passFirstPlaying = passes;
        });

        QVERIFY(r.sim.command("in 16 1"));
        QVERIFY(r.connect());
        QTRY_VERIFY_WITH_TIMEOUT(passFirstPlaying > 0, 5000);
        // The pass that saw input 16 handed notice 2 over, then started the
        // alarm; the mail server's answer was not waited for.
        QVERIFY(!playingAtHandOver);
        QCOMPARE(passFirstPlaying, passAtHandOver + 1);
        QVERIFY(r.mail.waitFor("message", 1));
        QCOMPARE(r.mail.events("message").first().value("subject").toString(),
                 QString("Asunto Mensaje 2"));
        QCOMPARE(boxes.count(), 0);
    }

    void theStationGoesOnBehindAnOpenBox() {
        BoxRecorder boxes;
        Rig r;
        // Lamp 1's on picture is missing: the first pass that shows input 1
        // on reports it, and nobody clicks the box for a while.
        QVERIFY(r.start("HabilitaMail2=1\nAlarma1=1\n[Iconos]\nIco1=Si\nOn1=" +
                        r.dir.file("img/no-existe.png").toUtf8() + "\n[Comunicacion]\nDB=Si\n"));
        Station &s = r.s;
        s.logger().arm(true, 1);
        QVERIFY(r.sim.command("in 1 1"));
        boxes.holdOpenUntilReleased();
        bool alarmBehind = false, noticeBehind = false, rowBehind = false;
        int framesBehind = 0;
        boxes.whileOpen([&](QMessageBox *) {
            const double from = Simulator::now();
            QVERIFY(r.sim.command("in 16 1"));
            alarmBehind = QTest::qWaitFor([&] { return s.PlayAlarma1().isPlaying(); }, 5000);
            noticeBehind = r.mail.waitFor("message", 1, 5000);
            rowBehind =
                QTest::qWaitFor([&] { return countRows(r.db(), "bit16 = 'Si'") >= 1; }, 5000);
            for (const auto &frame : r.sim.frames())
                framesBehind += frame.t > from;
            boxes.release();
        });
        QVERIFY(r.connect());
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.openNow(), 0, 20000);
        QVERIFY(boxes.lastText().contains("no-existe.png"));
        QVERIFY(alarmBehind);
        QVERIFY(noticeBehind);
        QVERIFY(rowBehind);
        QVERIFY2(framesBehind >= 6, qPrintable(QString::number(framesBehind)));
        QCOMPARE(boxes.count(), 1);
    }

    void aDroppedLineIsToldOnceAndReopenedWhenItComesBack() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start({}, true));
        Station &s = r.s;
        bool reconnecting = false;
        connect(&s, &Station::reconnectingChanged, this, [&](bool on) { reconnecting = on; });
        QVERIFY(r.connect());
        QVERIFY(r.sim.waitForFrames(3, 3000));

        QVERIFY(r.sim.command("close"));
        QTRY_VERIFY_WITH_TIMEOUT(boxes.contains(Station::failureText()), 4000);
        QCOMPARE(boxes.boxes().at(0).kind, MessageBoxes::Kind::Error);
        QVERIFY(!s.connected());
        QVERIFY(!s.poll().Reloj_Principal.isActive());
        QVERIFY(reconnecting);
        QVERIFY(s.Reloj_Reconexion.isActive());
        QTest::qWait(2500); // attempts on a line that is not there: no more boxes
        QCOMPARE(boxes.count(), 1);

        // The line is back: the station opens it by itself and polls again.
        QVERIFY(r.startLine());
        QTRY_VERIFY_WITH_TIMEOUT(s.connected(), 5000);
        QVERIFY(!reconnecting);
        QVERIFY(!s.Reloj_Reconexion.isActive());
        QVERIFY(r.sim.waitForFrames(6, 4000));
        QCOMPARE(boxes.count(), 1);

        // An operator's disconnect is not a failure: nothing reopens it.
        s.disconnectPort();
        QTest::qWait(2500);
        QVERIFY(!s.connected());
        QVERIFY(!s.Reloj_Reconexion.isActive());
    }

    // The line drops between a pulse's command frame and its closing
    // all-off frame: the output may stay on. At the next connect, before the
    // first poll, the station sends the all-off frame once and records it
    // (an Escritura row with no output set).
    void anOutputLeftOnIsSwitchedOffAtTheNextConnect() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start({}, true));
        Station &s = r.s;
        // Pauses long enough for the simulator to drop the line in between.
        s.commands().setTiming({100, 1500, 100});
        r.fdm.ensureOpen(r.db()); // commands are recorded
        QString failure;
        connect(&s, &Station::pulseEnded, this,
                [&](int, Station::Origin, const QString &why) { failure = why; });
        QVERIFY(r.connect());
        QVERIFY(r.sim.waitForFrames(3, 3000));
        QVERIFY(r.sim.command("mode cut"));
        QCOMPARE(s.pulse(3, Station::Origin::Operator), CommandOutput::Start::Started);
        QTRY_VERIFY_WITH_TIMEOUT(!failure.isEmpty(), 4000);
        QVERIFY2(failure.startsWith("Falla envio de comando."), qPrintable(failure));
        QTRY_VERIFY_WITH_TIMEOUT(s.Reloj_Reconexion.isActive(), 4000);

        QVERIFY(r.startLine());
        QTRY_VERIFY_WITH_TIMEOUT(s.connected(), 5000);
        QVERIFY(r.sim.waitForFrames(2, 4000));
        QCOMPARE(r.frames().mid(0, 2), QStringList({":01100000FF00020000EF", ":01030000FF1810D6"}));
        QVERIFY(s.logger().writer().waitForIdle());
        QCOMPARE(TestSupport::readColumn(r.db(), "select Bit1||Bit2||Bit3||Bit4||Bit5||Bit6||Bit7||"
                                                 "Bit8 from Escritura order by rowid"),
                 QStringList({"--Si-----", "--------"}));

        // Sent once: the next connect only polls.
        s.disconnectPort();
        const double again = Simulator::now();
        QVERIFY(r.connect());
        QTRY_VERIFY_WITH_TIMEOUT(r.frames(again).size() >= 6, 4000);
        QVERIFY(!r.frames(again).contains(":01100000FF00020000EF"));
    }
};

QTEST_MAIN(TstStation)
#include "tst_station.moc"
