/*
 * Drives the main window, TFMain, end to end against a simulated serial controller. Each test
 * builds a Rig that holds a temporary exe directory, its Config.ini and the window, and a
 * BoxRecorder made before the Rig records message boxes and answers them. The tests cover layout
 * and menus, panel bevels, connect and disconnect with their questions, logging to the database
 * and how it recovers, status-bar texts and their fit, polling while hidden, help links and the
 * menu buttons' look.
 */
#include "app/MenuButtonLook.h"
#include "app/TFMain.h"
#include "device/PortFailure.h"
#include "log/PeriodicLogger.h"
#include "log/TFDM.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QtTest>

using TestSupport::BoxRecorder;
using TestSupport::ExeDir;
using TestSupport::Simulator;

namespace {
// First line of the error box after a failed connect, compared as a whole.
const QString kCommFailure = QStringLiteral(
    "Falla de comunicacion, verifique configuracion Puerto Serie y que su PLC este conectado y "
    "funcionando!");
}

// Each slot makes its own Rig, so no window, config or simulator state carries over from one test
// to the next.
class TstMainWindow : public QObject {
    Q_OBJECT

    // The program's window in a temporary ExeDir whose COM1 leads to the
    // simulator.
    struct Rig {
        ExeDir dir;
        Simulator sim;
        // The window holds this by reference; being declared before window, it is destroyed after
        // it.
        TFDM fdm;
        std::unique_ptr<TFMain> window;
        // URLs the window asked to open, collected instead of launching anything.
        QList<QUrl> opened;
        // Calls to the quit handler, so a closing quit shows up without ending the test process.
        int quits = 0;

        bool start(const QByteArray &extraConfig = {}, bool withSimulator = true,
                   const QByteArray &communication = {}) {
            // communication is appended inside Comunicacion (DB=Si, for example), before the next
            // section opens.
            QByteArray ini =
                "[Comunicacion]\nDataBits=3\nStopBits=0\nFlowControl=2\n" + communication;
            if (withSimulator) {
                if (!sim.start())
                    return false;
                ini += "[Puertos]\nCOM1=" + sim.devicePath().toUtf8() + "\n";
            } else {
                // A path in the temporary dir that is never created, so a connect fails on a
                // missing device.
                ini += "[Puertos]\nCOM1=" + dir.file("ttyNOTHERE").toUtf8() + "\n";
            }
            // extraConfig goes after Puertos, so it has to open its own sections.
            dir.writeConfig(ini + extraConfig);
            window = std::make_unique<TFMain>(dir.path(), fdm);
            // The opener and quit handler are replaced so the tests record what the window would
            // do.
            window->setUrlOpener([this](const QUrl &u) { opened << u; });
            window->setQuitHandler([this] { ++quits; });
            window->show();
            // Start fails either when the simulator does not start or when the window refuses to
            // run as a second copy.
            return !window->refusedAsSecondCopy();
        }
        TFMain &w() { return *window; }
    };

    // Shared by tests that end disconnected, whether never connected, after a failed connect, or
    // after a disconnect.
    static void verifyDisconnectedLook(TFMain &w) {
        QVERIFY(w.Conectar1->isEnabled());
        QVERIFY(!w.Desconectar1->isEnabled());
        QCOMPARE(w.Panel_Avisos->text(), QString("SISTEMA DESCONECTADO!"));
        QCOMPARE(w.Panel_Avisos->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QVERIFY(!w.station().poll().Reloj_Principal.isActive());
    }

private slots:
    void windowLayoutAndMenus() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start({}, false));
        TFMain &w = r.w();
        QCOMPARE(w.windowTitle(), QString("Korvane Direct 1.2"));
        QCOMPARE(w.centralWidget()->size(), QSize(904, 642));
        QCOMPARE(w.Panel_Contenido->geometry(), QRect(8, 55, 704, 534));
        QCOMPARE(w.Panel_Menu->geometry(), QRect(716, 55, 180, 584));
        QCOMPARE(w.Panel_Avisos->geometry(), QRect(8, 592, 704, 47));
        QCOMPARE(w.BotonCerrar->text(), QString("Cerrar Aplicacion"));
        QCOMPARE(w.ImgConectado->toolTip(), QString("Sin conexion con puerto serie!"));
        QCOMPARE(w.ImgBase->toolTip(), QString("No se estan guardando datos!"));

        QStringList menus;
        for (QAction *a : w.menuBar()->actions())
            menus << a->text();
        // Compared as a whole list, so adding, dropping or reordering a menu fails here.
        QCOMPARE(menus,
                 QStringList({"Archivo", "Conexión", "Registros", "Opciones", "Ventana", "Ayuda"}));
        QStringList help;
        for (QAction *a : w.menuBar()->actions().last()->menu()->actions())
            help << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(help, QStringList({"Ver Ayuda", "-", "Web Korvane", "-", "Acerca de..."}));
        verifyDisconnectedLook(w);
        // Where there is no tray icon, its tooltip is not checked.
        if (w.Tray)
            QCOMPARE(w.Tray->toolTip(), QString("Korvane Direct 1.0"));
    }

    void panelsHaveTheirBevels() {
        BoxRecorder boxes;
        Rig r;
        // Turns panel 1 on, so the first value panel can be grabbed below.
        QVERIFY(r.start("[Paneles]\nPanel1=Si\n", false));
        TFMain &w = r.w();
        const QColor shadow = w.palette().color(QPalette::Dark);
        const QColor light = w.palette().color(QPalette::Light);
        // Without this, the bevel checks would pass with both colours equal.
        QVERIFY(shadow != light);
        // Lowered outer bevel around a raised inner one, one pixel each.
        for (QWidget *panel :
             {static_cast<QWidget *>(w.Panel_Logo), static_cast<QWidget *>(w.Panel_Contenido),
              static_cast<QWidget *>(w.Panel_Menu), static_cast<QWidget *>(w.Panel_Avisos)}) {
            const QImage img = panel->grab().toImage();
            const int r0 = img.width() - 1, b0 = img.height() - 1;
            // Sampled at mid height and mid width, away from the corners where bevels meet.
            const int mid = img.height() / 2;
            QCOMPARE(img.pixel(0, mid), shadow.rgb());      // outer left
            QCOMPARE(img.pixel(1, mid), light.rgb());       // inner left
            QCOMPARE(img.pixel(r0, mid), light.rgb());      // outer right
            QCOMPARE(img.pixel(r0 - 1, mid), shadow.rgb()); // inner right
            QCOMPARE(img.pixel(img.width() / 2, 0), shadow.rgb());
            QCOMPARE(img.pixel(img.width() / 2, 1), light.rgb());
            QCOMPARE(img.pixel(img.width() / 2, b0), light.rgb());
            QCOMPARE(img.pixel(img.width() / 2, b0 - 1), shadow.rgb());
        }
        // The value panels: a lowered outer bevel only.
        const QImage info = w.Panel_Info[0]->grab().toImage();
        QCOMPARE(info.pixel(0, 10), shadow.rgb());
        QCOMPARE(info.pixel(info.width() - 1, 10), light.rgb());
        // Inside the single bevel the second pixel is already black, where the other panels have
        // their inner bevel.
        QCOMPARE(info.pixel(1, 10), QColor(Qt::black).rgb());
    }

    void connectFailsOnAMissingDevice() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start({}, false));
        r.w().Conectar1Click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].kind, MessageBoxes::Kind::Error);
        // The text of old, then on a line of its own the device and the cause.
        QCOMPARE(boxes.lastText().section(u'\n', 0, 0), kCommFailure);
        // After the first newline comes PortFailure's explanation for COM1 and the device path
        // actually opened.
        QCOMPARE(boxes.lastText().section(u'\n', 1),
                 PortFailure::explain("COM1", r.w().station().Com_Serie.devicePath()));
        QVERIFY(boxes.lastText().contains("el dispositivo no existe"));
        QVERIFY(!r.w().station().Com_Serie.connected());
        verifyDisconnectedLook(r.w());
    }

    void connectedWindowFollowsTheController() {
        BoxRecorder boxes;
        Rig r;
        // Panel 1 scales with A1=5, B1=2, C1=-10 and one decimal; icons 1 and 9 are on.
        QVERIFY(r.start("[Iconos]\nIco1=Si\nIco9=Si\n[Paneles]\nPanel1=Si\nDecimal1=1\nA1=5\nB1=2\n"
                        "C1=-10\nUnidad1=bar\n"));
        TFMain &w = r.w();
        w.Conectar1Click();
        QCOMPARE(boxes.count(), 0);
        QVERIFY(!w.Conectar1->isEnabled());
        QVERIFY(w.Desconectar1->isEnabled());
        QCOMPARE(w.Panel_Avisos->text(), QString("SISTEMA CONECTADO..."));
        QCOMPARE(w.Panel_Avisos->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(w.ImgConectado->toolTip(), QString("Conectado a Puerto Serie..."));
        // Logging is off: the database picture says so although the link is up.
        QCOMPARE(w.ImgBase->toolTip(), QString("No se estan guardando datos!"));
        QVERIFY(w.station().poll().Reloj_Principal.isActive());

        const qint64 offKey = w.ImagenN[0]->pixmap().cacheKey();
        QVERIFY(r.sim.command("in 1 1"));
        QVERIFY(r.sim.command("analog 1 100"));
        // Consistent with 100 × 5 / 2 − 10 = 240, shown with one decimal and the unit.
        QTRY_COMPARE_WITH_TIMEOUT(w.Panel_Info[0]->text(), QString("240.0 bar"), 3000);
        // The pixmap's cache key tells the on picture from the off one.
        QTRY_VERIFY_WITH_TIMEOUT(w.ImagenN[0]->pixmap().cacheKey() != offKey, 3000);
        QCOMPARE(w.station().display().inputs().input(1), 1);
        // Only input 1 was set in the simulator, so icon 9 stays off.
        QCOMPARE(w.station().display().inputs().input(9), 0);
        QVERIFY(r.sim.command("analog 1 0"));
        // A raw 0 shows as -- rather than as the scaled -10.0.
        QTRY_COMPARE_WITH_TIMEOUT(w.Panel_Info[0]->text(), QString("-- bar"), 3000);
        QCOMPARE(boxes.count(), 0);
    }

    void loggingOnShowsTheDatabasePicture() {
        BoxRecorder boxes;
        Rig r;
        // DB=Si lands in Comunicacion, turning logging on.
        QVERIFY(r.start({}, true, "DB=Si\n"));
        r.w().Conectar1Click();
        QCOMPARE(r.w().ImgBase->toolTip(), QString("Guardando Registros..."));
        r.w().Desconectar1Click();
        QCOMPARE(r.w().ImgBase->toolTip(), QString("No se estan guardando datos!"));

        // The stretch from the connect to the disconnect is on record, ended.
        QVERIFY(r.w().station().logger().writer().waitForIdle());
        // One period row, with its end set and its start not after its end, reads "1,1,1".
        QCOMPARE(TestSupport::readColumn(r.dir.file("db/Korvane.db3"),
                                         "select count(*)||','||count(Fin)||','||"
                                         "min(Inicio <= Fin) from Periodos"),
                 QStringList{"1,1,1"});
    }

    // The database goes away while connected: the picture says so at once,
    // and its box stays open while logging comes back behind it.
    void loggingResumesBehindItsOwnBox() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start({}, true, "DB=Si\n"));
        TFMain &w = r.w();
        const QString db = r.dir.file("db/Korvane.db3");
        w.station().logger().arm(true, 1);
        w.Conectar1Click();
        QVERIFY(r.sim.command("analog 1 5"));
        // A first row stored proves logging works before the directory is moved away.
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::countRows(db, "word3 = 5") == 1, 5000);
        QCOMPARE(w.ImgBase->toolTip(), QString("Guardando Registros..."));

        const QString dbDir = r.dir.file("db"), aside = r.dir.file("db-fuera");
        // The box stays open until release(), so the lambda below acts while it is shown.
        boxes.holdOpenUntilReleased();
        QString tipWhileFailing;
        bool storedBehind = false;
        // While the failure box is open: note the tooltip, put the directory back, send a new
        // value, wait up to 5 s for it to be stored, then let the box close.
        boxes.whileOpen([&](QMessageBox *) {
            tipWhileFailing = w.ImgBase->toolTip();
            QVERIFY(QDir().rename(aside, dbDir));
            QVERIFY(r.sim.command("analog 1 6"));
            storedBehind = QTest::qWaitFor(
                [&] { return TestSupport::countRows(db, "word3 = 6") == 1; }, 5000);
            boxes.release();
        });
        // Moving the db directory away makes the next write fail, which opens the box.
        QVERIFY(QDir().rename(dbDir, aside));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 5000);
        // The box closes only through release(), after the wait for the second row.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.openNow(), 0, 10000);
        QCOMPARE(tipWhileFailing, QString("No se estan guardando datos!"));
        QVERIFY(storedBehind);
        QVERIFY(w.station().TimerDB().isActive());
        QCOMPARE(w.ImgBase->toolTip(), QString("Guardando Registros..."));
        // Recovery shows no second box.
        QCOMPARE(boxes.count(), 1);
    }

    void aMissingIndicatorPictureWarnsAndTheLinkStaysUp() {
        BoxRecorder boxes;
        Rig r;
        // A missing indicator picture triggers the missing-pictures warning at connect.
        QFile::remove(r.dir.file("img/dbon.png"));
        QVERIFY(r.start({}, true, "DB=Si\n"));
        TFMain &w = r.w();
        // Nobody clicks the warning for three seconds: the poll starts all
        // the same.
        boxes.holdOpenFor(3000);
        w.Conectar1Click();
        // The warning comes only after Conectar1Click returns, so the link is already up when it
        // shows.
        QCOMPARE(boxes.count(), 0); // shown once the connect has returned
        QVERIFY(w.station().poll().Reloj_Principal.isActive());
        QCOMPARE(w.ImgConectado->toolTip(), QString("Conectado a Puerto Serie..."));
        QCOMPARE(w.ImgBase->toolTip(), QString("No se estan guardando datos!"));
        QCOMPARE(w.Panel_Avisos->text(), QString("SISTEMA CONECTADO..."));
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.openNow(), 0, 5000);
        QCOMPARE(boxes.boxes()[0].kind, MessageBoxes::Kind::Warning);
        QCOMPARE(boxes.lastText(), QString("Faltan imagenes del sistema!"));
        int framesWhileOpen = 0;
        for (const auto &frame : r.sim.frames())
            framesWhileOpen += frame.t > boxes.openedAt(0) && frame.t < boxes.closedAt(0);
        // At least 6 frames over the 3 s the box was open show the poll keeps running behind the
        // modal box.
        QVERIFY2(framesWhileOpen >= 6, qPrintable(QString::number(framesWhileOpen)));
    }

    void disconnectAsksFirst() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start());
        TFMain &w = r.w();
        w.Conectar1Click();
        // No keeps the link; the Yes that follows must disconnect and also stop the graphics
        // timer.
        boxes.answerNext(MessageBoxes::Answer::No);
        w.Desconectar1Click();
        QCOMPARE(boxes.lastText(), QString("Atencion: Va a deconectar el equipo del SCADA.\n "
                                           "¿Desea continuar con la desconexion?"));
        QCOMPARE(boxes.boxes().last().kind, MessageBoxes::Kind::Warning);
        QVERIFY(w.station().Com_Serie.connected());
        boxes.answerNext(MessageBoxes::Answer::Yes);
        w.Desconectar1Click();
        QVERIFY(!w.station().Com_Serie.connected());
        verifyDisconnectedLook(w);
        QVERIFY(!w.station().display().Reloj_Graficos.isActive());
    }

    void closeQuestionHasTwoEndings() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start());
        TFMain &w = r.w();
        w.Conectar1Click();
        boxes.answerNext(MessageBoxes::Answer::No);
        // With No, close() returns false and the quit handler is not called.
        QVERIFY(!w.close());
        QCOMPARE(boxes.boxes().last().kind, MessageBoxes::Kind::Confirm);
        QCOMPARE(boxes.lastText(),
                 QString("La aplicacion se cerrara y terminara cualquier comunicacion iniciada con "
                         "el dispositivo.\n¿Desea continuar y salir de la aplicacion? - (Hay una "
                         "comunicacion iniciada)"));
        QVERIFY(w.station().Com_Serie.connected());
        QVERIFY(w.station().poll().Reloj_Principal.isActive());
        QCOMPARE(r.quits, 0);

        w.Desconectar1Click();
        boxes.answerNext(MessageBoxes::Answer::No);
        QVERIFY(!w.close());
        // Disconnected, the same question ends with the other suffix.
        QVERIFY(boxes.lastText().endsWith("(No hay comunicacion iniciada)"));

        w.Conectar1Click();
        boxes.answerNext(MessageBoxes::Answer::Yes);
        QVERIFY(w.close());
        QVERIFY(!w.station().Com_Serie.connected());
        // Yes closes the window, drops the link and calls the quit handler once.
        QCOMPARE(r.quits, 1);
    }

    void configureWhileConnectedDisconnectsFirst() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start());
        TFMain &w = r.w();
        w.Conectar1Click();
        boxes.answerNext(MessageBoxes::Answer::No);
        w.ConfigComunicacion1Click();
        QCOMPARE(boxes.lastText(),
                 QString("Atencion: El equipo esta conectado al sistema, si continua se "
                         "desconectará.\n ¿Desea continuar con la configuración?"));
        QVERIFY(w.station().Com_Serie.connected());
        boxes.answerNext(MessageBoxes::Answer::Yes);
        // The editor opens modally once the link is down; close it.
        QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
        w.ConfigComunicacion1Click();
        QVERIFY(!w.station().Com_Serie.connected());
        verifyDisconnectedLook(w);
    }

    void noiseIsCountedInTheStatusBar() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start());
        TFMain &w = r.w();
        // The simulator answers with non-hex frames; the window counts them as noise, with no box
        // and no disconnect.
        QVERIFY(r.sim.command("mode nonhex"));
        w.Conectar1Click();
        QTRY_VERIFY_WITH_TIMEOUT(w.Lbl_Ruido->isVisible(), 3000);
        QVERIFY(w.Lbl_Ruido->text().startsWith("Respuestas con ruido: "));
        QCOMPARE(boxes.count(), 0);
        QVERIFY(w.station().Com_Serie.connected());
    }

    void statusBarTextsAreWholeAndApart() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start({}, false));
        TFMain &w = r.w();
        const QRect bar = w.Panel_Avisos->contentsRect();
        // The widest connection caption, centred as the status bar draws it.
        const QFontMetrics captionMetrics(w.Panel_Avisos->font());
        // The caption is centred, so its right edge is the centre plus half the widest caption,
        // plus one for rounding.
        const int captionWidth =
            qMax(captionMetrics.horizontalAdvance(QStringLiteral("SISTEMA DESCONECTADO!")),
                 captionMetrics.horizontalAdvance(QStringLiteral("SISTEMA CONECTADO...")));
        const int captionRight = bar.center().x() + captionWidth / 2 + 1;
        // A seven-digit count stands for the widest noise text expected.
        const QList<QPair<QLabel *, QString>> texts{
            {w.Lbl_Ruido, TFMain::noiseText(9999999)},
            {w.Lbl_SinRespuesta, QStringLiteral("Sin respuesta del equipo")}};
        for (const auto &[label, text] : texts) {
            const QFontMetrics fm(label->font());
            QVERIFY2(fm.horizontalAdvance(text) <= label->contentsRect().width(), qPrintable(text));
            QVERIFY(fm.height() <= label->height());
            QVERIFY(bar.contains(label->geometry()));
            // The text's left edge, label right minus text width, must clear the caption, as it
            // would for right-aligned text.
            QVERIFY2(label->geometry().right() - fm.horizontalAdvance(text) > captionRight,
                     qPrintable(text));
            QVERIFY(!label->geometry().intersects(w.ImgBase->geometry()));
        }
        QVERIFY(!w.Lbl_Ruido->geometry().intersects(w.Lbl_SinRespuesta->geometry()));

        // Under the connection text: an e-mail notice that has not gone out,
        // in its longest form.
        const QString mail =
            QStringLiteral("Avisos 1 y 2 no enviados: falta el certificado CA (reintento 23:59:59)");
        const QFontMetrics mailMetrics(w.Lbl_Correo->font());
        QVERIFY(mailMetrics.horizontalAdvance(mail) <= w.Lbl_Correo->contentsRect().width());
        QVERIFY(mailMetrics.height() <= w.Lbl_Correo->height());
        QVERIFY(bar.contains(w.Lbl_Correo->geometry()));
        // The mail label must start below the caption, whose lower edge is half its height under
        // the bar's centre.
        QVERIFY(w.Lbl_Correo->geometry().top() >= bar.center().y() + captionMetrics.height() / 2);
        for (QWidget *other : {static_cast<QWidget *>(w.Lbl_Ruido),
                               static_cast<QWidget *>(w.Lbl_SinRespuesta),
                               static_cast<QWidget *>(w.Lbl_Mejora),
                               static_cast<QWidget *>(w.Lbl_Planta),
                               static_cast<QWidget *>(w.ImgBase)})
            QVERIFY2(!w.Lbl_Correo->geometry().intersects(other->geometry()),
                     qPrintable(other->objectName()));
        QVERIFY(!w.Lbl_Mejora->geometry().intersects(w.Lbl_Planta->geometry()));
    }

    void aSilentControllerIsShownWithoutABox() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start("[Paneles]\nPanel1=Si\n"));
        TFMain &w = r.w();
        QVERIFY(r.sim.command("analog 1 42"));
        w.Conectar1Click();
        QTRY_COMPARE_WITH_TIMEOUT(w.Panel_Info[0]->text(), QString("42 unid."), 3000);
        QVERIFY(!w.Lbl_SinRespuesta->isVisible());
        QVERIFY(r.sim.command("mode silent"));
        // The no-answer label appears within 6 s of the controller going silent, with no box and
        // the link still shown as connected.
        QTRY_VERIFY_WITH_TIMEOUT(w.Lbl_SinRespuesta->isVisible(), 6000);
        QCOMPARE(w.Lbl_SinRespuesta->text(), QString("Sin respuesta del equipo"));
        QCOMPARE(w.Panel_Avisos->text(), QString("SISTEMA CONECTADO..."));
        QCOMPARE(w.Panel_Info[0]->text(), QString("42 unid.")); // the last values stay
        QVERIFY(r.sim.command("mode normal"));
        QTRY_VERIFY_WITH_TIMEOUT(!w.Lbl_SinRespuesta->isVisible(), 3000);
        QVERIFY(r.sim.command("mode silent"));
        QTRY_VERIFY_WITH_TIMEOUT(w.Lbl_SinRespuesta->isVisible(), 6000);
        w.Desconectar1Click();
        QVERIFY(!w.Lbl_SinRespuesta->isVisible());
        QCOMPARE(boxes.count(), 1); // the disconnect question only
    }

    void pollingGoesOnWhileHidden() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start());
        TFMain &w = r.w();
        w.Conectar1Click();
        // No notification area here: "Ocultar" minimises, so that the window
        // stays reachable from the task bar.
        QVERIFY(!w.Tray || !w.Tray->isVisible());
        w.Ocultar1Click();
        QVERIFY(w.isVisible());
        QVERIFY(w.isMinimized());
        r.sim.clearFrames();
        // Six frames while minimised, then six more once hidden, show polling never stops.
        QVERIFY(r.sim.waitForFrames(6, 3000));
        w.hide(); // as the icon's "Ocultar Pantalla" does where there is one
        // Frames were not cleared again, so 12 means 6 more after hide().
        QVERIFY(r.sim.waitForFrames(12, 3000));
        w.MostrarPantalla1Click();
        QVERIFY(w.isVisible());
    }

    void helpAndWebPagesOpenThroughTheDesktop() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start({}, false));
        r.w().VerAyuda1Click();
        r.w().WebKorvane1Click();
        QCOMPARE(r.opened.size(), 2);
        // Help opens as a file URL to hlp/index.html in the exe dir.
        QCOMPARE(r.opened[0].toString(), "file://" + r.dir.path() + "/hlp/index.html");
        QVERIFY(QFile::exists(r.opened[0].toLocalFile()));
        QCOMPARE(r.opened[1], TFMain::webPage());

        // A folder whose name holds what an address gives a meaning to.
        const QString odd = r.dir.file("planta #2 al 100%?");
        // A symlink to the exe dir whose name holds #, % and ?, which a URL treats as fragment,
        // escape and query.
        QVERIFY(QFile::link(r.dir.path(), odd));
        // The first window is destroyed before the second is built, so the second is not refused
        // as a second copy.
        r.window.reset();
        r.window = std::make_unique<TFMain>(odd, r.fdm);
        QVERIFY(!r.w().refusedAsSecondCopy());
        r.w().setUrlOpener([&r](const QUrl &u) { r.opened << u; });
        r.w().VerAyuda1Click();
        QCOMPARE(r.opened.size(), 3);
        QVERIFY(r.opened[2].isLocalFile());
        // toLocalFile returning the odd path unchanged shows those characters were escaped in the
        // URL.
        QCOMPARE(r.opened[2].toLocalFile(), odd + "/hlp/index.html");
        QVERIFY(QFile::exists(r.opened[2].toLocalFile()));
    }

    void menuButtonsHoverAndPressLook() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start({}, false));
        QPushButton *b = r.w().BotonCerrar;
        using Look = MenuButtonLook::Look;
        // Hover look: blue, underlined text.
        QMouseEvent over(QEvent::MouseMove, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &over);
        QCOMPARE(MenuButtonLook::lookOf(b), Look::Hover);
        QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
        QVERIFY(b->font().underline());
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &press);
        QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
        // Dragging off the button with the left button held goes back to hover, not to plain.
        QMouseEvent move(QEvent::MouseMove, QPointF(400, 5), b->mapToGlobal(QPointF(400, 5)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(b, &move);
        QCOMPARE(MenuButtonLook::lookOf(b), Look::Hover);
        QMouseEvent panelMove(QEvent::MouseMove, QPointF(2, 2),
                              r.w().Panel_Menu->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                              Qt::NoButton, Qt::NoModifier);
        // A move over the menu panel with no button held resets the look to plain black, not
        // underlined.
        QCoreApplication::sendEvent(r.w().Panel_Menu, &panelMove);
        QCOMPARE(MenuButtonLook::lookOf(b), Look::Plain);
        QCOMPARE(b->palette().color(QPalette::ButtonText), QColor(0, 0, 0));
        QVERIFY(!b->font().underline());
    }

    void commandButtonRefusedWhileDisconnected() {
        BoxRecorder boxes;
        Rig r;
        QVERIFY(r.start("[BotonesMenu]\nBoton1=Si\n"));
        r.w().BotonClick(1);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes().at(0).kind, MessageBoxes::Kind::Error);
        QCOMPARE(boxes.lastText(), QString("Falla envio de comando. El equipo no esta conectado!"));
        // The refused command never reaches the line: the simulator saw no frames.
        QCOMPARE(r.sim.frames().size(), 0);
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
