/*
 * Checks what the main window does while it is being built: reading Config.ini into buttons,
 * icons, panels, the serial port and the logger, reporting missing or unknown pictures, and
 * letting only one copy run. Each test fills a Started, whose temporary directory is given to the
 * window as the program's folder, builds a TFMain on it and inspects the window and its station.
 * BoxRecorder collects the message boxes raised meanwhile. The lock tests plant files at
 * SingleInstance::lockPath(), or run the real program and copies of this test binary as child
 * processes. main sends a --copy command line to runCopy, which builds one window and prints
 * whether it was refused.
 */
#include "app/SingleInstance.h"
#include "app/TFMain.h"
#include "log/TFDM.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

using TestSupport::BoxRecorder;
using TestSupport::ExeDir;

class TstStartup : public QObject {
    Q_OBJECT

    struct Started {
        ExeDir dir;
        TFDM fdm;
        // Declared last, the window is destroyed before fdm and dir.
        std::unique_ptr<TFMain> window;
        // Builds a new window on dir without calling show.
        void start() { window = std::make_unique<TFMain>(dir.path(), fdm); }
    };

private slots:
    void connectAtStartComesUpByItselfEvenBeforeThePort() {
        BoxRecorder boxes;
        // Both configurations share these serial values, so the two starts differ only in
        // ConectarAlIniciar and the port path.
        const QByteArray line = "DataBits=3\nStopBits=0\nFlowControl=2\n";
        {
            // Without the option the station waits for Conectar.
            TestSupport::Simulator sim;
            QVERIFY(sim.start());
            Started s;
            s.dir.writeConfig("[Comunicacion]\n" + line +
                              "[Puertos]\nCOM1=" + sim.devicePath().toUtf8() + "\n");
            s.start();
            // 300 ms is left for a connection to happen; none may.
            QTest::qWait(300);
            QVERIFY(!s.window->station().Com_Serie.connected());
        }
        Started s;
        // The port path names a file that does not exist yet; the simulator creates it later
        // through --link.
        const QString link = s.dir.file(QStringLiteral("ttyKORVANE"));
        s.dir.writeConfig("[Comunicacion]\nConectarAlIniciar=1\n" + line +
                          "[Puertos]\nCOM1=" + link.toUtf8() + "\n");
        s.start();
        // The adapter is not there yet: the station keeps trying, no box.
        QTest::qWait(300);
        QVERIFY(!s.window->station().Com_Serie.connected());
        // Lbl_Reconexion is shown while the station keeps retrying.
        QVERIFY(!s.window->Lbl_Reconexion->isHidden());
        TestSupport::Simulator sim;
        QVERIFY(sim.start({QStringLiteral("--link"), link}));
        // Once the link appears, the station connects by itself within the timeout, with no
        // Conectar click.
        QTRY_VERIFY_WITH_TIMEOUT(s.window->station().Com_Serie.connected(), 6000);
        QVERIFY(s.window->Lbl_Reconexion->isHidden());
        QVERIFY(sim.waitForFrames(6, 5000)); // polling
        // No box was raised for the missing port or for the connection.
        QCOMPARE(boxes.count(), 0);
    }

    void noConfigFileGivesDefaultsAndCreatesNothing() {
        BoxRecorder boxes;
        Started s;
        s.start();
        TFMain &w = *s.window;
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!w.refusedAsSecondCopy());
        // The defaults are used in memory only; no Config.ini is written.
        QVERIFY(!QFile::exists(s.dir.file("Config.ini")));
        for (auto *b : w.Boton)
            QVERIFY(!b->isEnabled() && b->isHidden());
        for (auto *i : w.ImagenN)
            QVERIFY(!i->isEnabled() && i->isHidden());
        for (auto *p : w.Panel_Info)
            QVERIFY(!p->isEnabled() && p->isHidden());
        QCOMPARE(w.station().settings().BackgroundPath, s.dir.file("img/inicio.jpg"));
        QVERIFY(!w.Imagen->pixmap().isNull());
        // The default background loads at 700 by 530.
        QCOMPARE(w.Imagen->pixmap().size(), QSize(700, 530));

        const SerialSettings &port = w.station().Com_Serie.settings();
        QCOMPARE(port.portName, QString("COM1"));
        QCOMPARE(port.baudRate, 115200);
        QCOMPARE(port.dataBits, 7);
        // Stop bits are compared through effectiveStopBits together with the data bits, not as
        // stored.
        QCOMPARE(ComSerie::effectiveStopBits(port.stopBits, port.dataBits), QSerialPort::OneStop);
        QCOMPARE(port.parity, QSerialPort::NoParity);
        QCOMPARE(port.flow, SerialSettings::Flow::Hardware);
        QVERIFY(!w.station().TimerDB().isActive());
        // The database folder is db/ under the program folder.
        QCOMPARE(w.station().settings().DbDir, s.dir.path() + "/db/");
        QCOMPARE(w.station().settings().DbFileName, QString("Korvane.db3"));
        QCOMPARE(w.Panel_Avisos->text(), QString("SISTEMA DESCONECTADO!"));
        QCOMPARE(w.Panel_Avisos->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(w.Panel_Avisos->font().bold());
        QVERIFY(!w.station().Com_Serie.connected());
        // Without a connection the poll timer stays off.
        QVERIFY(!w.station().poll().Reloj_Principal.isActive());
    }

    void configuredControlsAtTheirPlaces() {
        BoxRecorder boxes;
        Started s;
        // Only keys with exactly Si switch a control on. Coordinates are given for icon 16 and
        // panel 1 and left out for the rest.
        s.dir.writeConfig("[BotonesMenu]\nBoton2=Si\nTxt2=Bomba 2\nBoton3=si\n"
                          "[Iconos]\nIco1=Si\nIco16=Si\n"
                          "[Paneles]\nPanel1=Si\nUnidad1=bar\nPanel4=Si\n"
                          "[Pantalla]\nIcono16X=10\nIcono16Y=20\nPanel1X=33\nPanel1Y=44\n");
        s.start();
        TFMain &w = *s.window;
        QCOMPARE(boxes.count(), 0);
        QVERIFY(w.Boton[1]->isEnabled() && !w.Boton[1]->isHidden());
        QCOMPARE(w.Boton[1]->text(), QString("Bomba 2"));
        QVERIFY(w.Boton[2]->isHidden()); // "si" is not "Si"
        QCOMPARE(w.Boton[1]->geometry(), QRect(10, 64, 160, 33));

        QVERIFY(w.ImagenN[0]->isEnabled() && !w.ImagenN[0]->isHidden());
        // Icon 1 has no coordinates and takes its default place, (80, 50); icon 16 takes (10, 20)
        // from the file.
        QCOMPARE(w.ImagenN[0]->pos(), QPoint(80, 50));
        QCOMPARE(w.ImagenN[15]->pos(), QPoint(10, 20));
        QVERIFY(w.ImagenN[1]->isHidden());

        QCOMPARE(w.Panel_Info[0]->text(), QString("0 bar"));
        QCOMPARE(w.Panel_Info[0]->pos(), QPoint(33, 44));
        // Panel 4 has no unit and no place, so it shows unid. at the default position (600, 200).
        QCOMPARE(w.Panel_Info[3]->text(), QString("0 unid."));
        QCOMPARE(w.Panel_Info[3]->pos(), QPoint(600, 200));
        QCOMPARE(w.Panel_Info[0]->size(), QSize(150, 30));
    }

    void serialIndexesOutOfRangeTakeTheOtherRow() {
        BoxRecorder boxes;
        Started s;
        // Each value here is checked against the row it selects below; for example, PuertoCom=6
        // gives COM1 and FlowControl=9 gives no flow control.
        s.dir.writeConfig("[Comunicacion]\nPuertoCom=6\nBaudRate=10\nDataBits=3\nStopBits=2\n"
                          "Parity=4\nFlowControl=9\n");
        s.start();
        const SerialSettings &port = s.window->station().Com_Serie.settings();
        QCOMPARE(port.portName, QString("COM1"));
        QCOMPARE(port.baudRate, 115200);
        QCOMPARE(port.dataBits, 8);
        QCOMPARE(port.stopBits, SerialSettings::StopBits::Two);
        QCOMPARE(port.parity, QSerialPort::SpaceParity);
        QCOMPARE(port.flow, SerialSettings::Flow::None);
    }

    void loggingIntervalFromRecordTime_data() {
        QTest::addColumn<QByteArray>("db");
        QTest::addColumn<QByteArray>("recordTime");
        QTest::addColumn<int>("intervalMs"); // 0: not armed
        // RecordTime 3 is expected as 300000 ms and 45 as 45000 ms, -1 gives 10000 ms, and
        // lower-case si does not arm the logger.
        QTest::newRow("5 min") << QByteArray("Si") << QByteArray("3") << 300000;
        QTest::newRow("45 s") << QByteArray("Si") << QByteArray("45") << 45000;
        QTest::newRow("negative") << QByteArray("Si") << QByteArray("-1") << 10000;
        QTest::newRow("lower case si") << QByteArray("si") << QByteArray("3") << 0;
    }
    void loggingIntervalFromRecordTime() {
        QFETCH(QByteArray, db);
        QFETCH(QByteArray, recordTime);
        QFETCH(int, intervalMs);
        BoxRecorder boxes;
        Started s;
        s.dir.writeConfig("[Comunicacion]\nDB=" + db + "\nRecordTime=" + recordTime + "\n");
        s.start();
        // The timer runs only for rows with a nonzero interval.
        QCOMPARE(s.window->station().TimerDB().isActive(), intervalMs != 0);
        if (intervalMs)
            QCOMPARE(s.window->station().TimerDB().interval(), intervalMs);
        else
            QCOMPARE(s.window->station().settings().RecordSeconds, recordTime.toInt());
    }

    void missingBackgroundFallsBackSilently() {
        BoxRecorder boxes;
        Started s;
        s.dir.writeConfig("[ImagenFondo]\nImagen=/no/such/picture.jpg\n");
        s.start();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(s.window->station().settings().BackgroundPath, s.dir.file("img/inicio.jpg"));
        // The stored value is not changed.
        QVERIFY(TestSupport::readFile(s.dir.file("Config.ini")).contains("/no/such/picture.jpg"));
    }

    void missingLampIsReportedOnceAndTheRestComesUp() {
        BoxRecorder boxes;
        Started s;
        // Icons 2 and 3 name the same missing off picture; icon 4 uses its defaults.
        s.dir.writeConfig("[Iconos]\nIco2=Si\nOff2=/no/lamp.png\nIco3=Si\nOff3=/no/lamp.png\n"
                          "Ico4=Si\n[Paneles]\nPanel2=Si\n[Comunicacion]\nDB=Si\n");
        s.start();
        TFMain &w = *s.window;
        // The missing file is reported in one box, not in one box per icon.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].title, QString("Korvane Direct 1.2"));
        QVERIFY(boxes.lastText().startsWith("Cannot open file \"/no/lamp.png\"."));
        // Only the icon with the missing picture stays hidden and disabled; icon 4, panel 2 and
        // the logger come up.
        QVERIFY(w.ImagenN[1]->isHidden() && !w.ImagenN[1]->isEnabled());
        QVERIFY(!w.ImagenN[3]->isHidden() && w.ImagenN[3]->isEnabled());
        QVERIFY(!w.Panel_Info[1]->isHidden());
        QVERIFY(w.station().TimerDB().isActive());
        QCOMPARE(w.Panel_Avisos->text(), QString("SISTEMA DESCONECTADO!"));
    }

    void unknownPictureExtensionIsNamed() {
        BoxRecorder boxes;
        Started s;
        // A small file with the .tif extension exists, so the error concerns the extension rather
        // than a missing file.
        TestSupport::writeFile(s.dir.file("img/fondo.tif"), "II*");
        s.dir.writeConfig("[ImagenFondo]\nImagen=" + s.dir.file("img/fondo.tif").toUtf8() + "\n");
        s.start();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.lastText(), QString("Unknown picture file extension (.tif)"));
    }

    void secondCopyIsRefused() {
        BoxRecorder boxes;
        Started first;
        // The first window takes the lock.
        first.start();
        QVERIFY(!first.window->refusedAsSecondCopy());

        Started second;
        second.start();
        // The second window finds the lock held, shows one information box and stays hidden.
        QVERIFY(second.window->refusedAsSecondCopy());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].kind, MessageBoxes::Kind::Information);
        QCOMPARE(boxes.lastText(), QString("Korvane ya se esta ejecutando, verifique si esta "
                                           "minimizado o en la barra de tareas."));
        QVERIFY(!second.window->isVisible());
        // The first copy is not disturbed and keeps the lock.
        second.window.reset();
        Started third;
        third.start();
        QVERIFY(third.window->refusedAsSecondCopy());
    }

    void lockOfACrashedCopyDoesNotCount() {
        // A lock file left by a process that no longer exists.
        QProcess gone;
        // A process that has already exited provides a process id for the lock file.
        gone.start("/bin/true");
        gone.waitForFinished();
        // When processId reports 0 after the exit, a fixed number is used instead.
        const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
        // The file names that process and this host, so the start-up can judge the lock as left
        // behind.
        TestSupport::writeFile(SingleInstance::lockPath(),
                               QByteArray::number(deadPid) + "\nkorvane-direct\n" +
                                   QSysInfo::machineHostName().toUtf8() + "\n");
        BoxRecorder boxes;
        Started s;
        s.start();
        // The left-behind lock is taken over without a box.
        QVERIFY(!s.window->refusedAsSecondCopy());
        QCOMPARE(boxes.count(), 0);
    }

    void somethingPlantedAtTheLockIsRefusedNotWaitedOn() {
        // Any account may write the temporary folder: a FIFO planted at the
        // lock's path held the start before any window for ever, and a link
        // let a copy run beside the one holding the lock.
        const QString lock = SingleInstance::lockPath();
        const QByteArray path = QFile::encodeName(lock);
        // Any old lock file is removed so that mkfifo can create the path; the guard unlinks
        // whatever is left there when the test ends.
        QFile::remove(lock);
        const auto cleanup = qScopeGuard([&] { ::unlink(path.constData()); });
        QCOMPARE(::mkfifo(path.constData(), 0666), 0);
        // The first pass meets the FIFO. The end of that pass replaces it with a symbolic link to
        // Config.ini, which the second pass meets.
        for (const QString &kind : {QStringLiteral("una tubería con nombre (FIFO)"),
                                    QStringLiteral("un enlace simbólico")}) {
            BoxRecorder boxes;
            Started s;
            s.start();
            // In both cases the start is refused with one error box naming the path and the kind
            // of file found there.
            QVERIFY(s.window->refusedAsSecondCopy());
            QVERIFY(!s.window->isVisible());
            QCOMPARE(boxes.count(), 1);
            QCOMPARE(boxes.boxes()[0].kind, MessageBoxes::Kind::Error);
            QVERIFY2(boxes.lastText().contains(
                         "en " + lock + " debería estar su archivo de bloqueo y hay " + kind),
                     qPrintable(boxes.lastText()));
            ::unlink(path.constData());
            // The link made after the second pass stays until the guard removes it.
            QCOMPARE(::symlink(QFile::encodeName(s.dir.file("Config.ini")).constData(),
                               path.constData()),
                     0);
        }
    }

    void lockDiesWithItsCopy() {
        // A lock scope shared by the copies below and no one else: the
        // temporary folder they inherit.
        QTemporaryDir scope;
        // With TMPDIR set to scope, every copy started with env keeps its lock at this path.
        const QString lock = scope.path() + "/PROGRAM_NAME";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", scope.path());
        ExeDir dir;
        QVERIFY(
            QFile::copy(TestSupport::bundleDir() + "/korvane-direct", dir.file("korvane-direct")));
        QFile::setPermissions(dir.file("korvane-direct"), QFile::ExeOwner | QFile::ReadOwner);

        // The first copy: the real program, started with a strict umask.
        QProcess first;
        first.setProcessEnvironment(env);
        // The modifier runs in the child before exec, so only the program gets umask 077.
        first.setChildProcessModifier([] { ::umask(077); });
        first.start(dir.file("korvane-direct"), {});
        QVERIFY(first.waitForStarted());
        // The lock appears once the program has started up.
        QTRY_VERIFY_WITH_TIMEOUT(SingleInstance::isHeld(lock), 10000);
        // Any operator's copy may open it, whatever the umask of the first.
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(lock).constData(), &st) == 0);
        // The lock file has mode 0666 even under umask 077.
        QCOMPARE(st.st_mode & 07777, mode_t(0666));

        // Runs this test binary with --copy, the program folder and the lock scope, then waits
        // until the copy prints a line or exits.
        auto startCopy = [&](QProcess &copy) {
            copy.start(QCoreApplication::applicationFilePath(),
                       {"--copy", dir.path(), scope.path()});
            QVERIFY(copy.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(copy.canReadLine() || copy.state() == QProcess::NotRunning,
                                     20000);
        };
        QProcess second;
        startCopy(second);
        // A refused copy prints its box text and exits.
        QVERIFY(second.state() == QProcess::NotRunning || second.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(second.readAll()).trimmed(),
                 QString("refused: Korvane ya se esta ejecutando, verifique si esta minimizado o "
                         "en la barra de tareas."));
        // The refused copy left the first one running.
        QCOMPARE(first.state(), QProcess::Running);

        // Killed, it leaves its file but no lock: the next copy starts.
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(QFile::exists(lock));
        // The file stays, but isHeld reports no live holder.
        QVERIFY(!SingleInstance::isHeld(lock));
        QProcess third;
        startCopy(third);
        // The third copy prints running and takes the lock; it is killed afterwards.
        QCOMPARE(third.readLine().trimmed(), QByteArray("running"));
        QVERIFY(SingleInstance::isHeld(lock));
        third.kill();
        third.waitForFinished(10000);
    }

    void runningProgramRefusesAnInProcessCopy() {
        // The real program, started as a separate process, holds the lock.
        ExeDir dir;
        QFile::copy(TestSupport::bundleDir() + "/korvane-direct", dir.file("korvane-direct"));
        QFile::setPermissions(dir.file("korvane-direct"), QFile::ExeOwner | QFile::ReadOwner);
        QProcess program;
        // Started with the test's own environment, the program uses the same lockPath as the
        // window built in this process.
        program.start(dir.file("korvane-direct"), {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(SingleInstance::isHeld(SingleInstance::lockPath()), 10000);
        {
            BoxRecorder boxes;
            Started s;
            s.start();
            // The window built in this process is refused while the program runs.
            QVERIFY(s.window->refusedAsSecondCopy());
        }
        program.kill();
        program.waitForFinished();
    }
};

// A copy of the program's start-up in a process of its own (the child of
// lockDiesWithItsCopy): prints whether it was refused, then runs until killed.
static int runCopy(int argc, char *argv[]) {
    // The scope given, not the private one every test process makes itself.
    ::setenv("TMPDIR", argv[3], 1);
    // TMPDIR is set before any Qt object exists, so the lock path is computed inside the given
    // scope.
    QApplication app(argc, argv);
    BoxRecorder boxes;
    TFDM fdm;
    TFMain window(QString::fromLocal8Bit(argv[2]), fdm);
    // A refused copy prints the box text and returns without entering the event loop.
    if (window.refusedAsSecondCopy()) {
        std::printf("refused: %s\n", qPrintable(boxes.lastText()));
        return 0;
    }
    std::printf("running\n");
    // The flush lets the parent read the line while the copy stays in app.exec; without it, output
    // to a pipe may stay buffered until exit.
    std::fflush(stdout);
    return app.exec();
}

int main(int argc, char *argv[]) {
    // Four arguments starting with --copy mark a child of lockDiesWithItsCopy, which is handled
    // before the test's QApplication is made.
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0)
        return runCopy(argc, argv);
    QApplication app(argc, argv);
    TstStartup test;
    // Records this file's source path for QtTest before the test object runs.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
