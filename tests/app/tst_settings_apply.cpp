// The editor in front of the running main window: opened modally from the
// menu while the window's timers go on, and each save applied at once.
#include "app/TFMain.h"
#include "common/AppInfo.h"
#include "editor/PageAlarma.h"
#include "editor/PageComunicacion.h"
#include "editor/PageFondo.h"
#include "editor/PageIconos.h"
#include "editor/PageMenu.h"
#include "editor/PagePaneles.h"
#include "editor/TFConfig.h"
#include "log/PeriodicLogger.h"
#include "log/TFDM.h"
#include "settings/ConfigFile.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using TestSupport::BoxRecorder;
using TestSupport::ExeDir;
using TestSupport::Simulator;

namespace {
// Text of the box shown after a successful save; the tests compare the last box against it and
// count how many times it appears.
const QString kSaved = QStringLiteral("Los datos han sido guardados con exito");
}

class TstSettingsApply : public QObject {
    Q_OBJECT

    struct Rig {
        // Members are destroyed in reverse order, so the window goes before fdm and before the
        // directory it was built on.
        ExeDir dir;
        TFDM fdm;
        std::unique_ptr<TFMain> window;
        // Writes ini as the configuration, then builds and shows a new window on that directory.
        // Calling it again replaces the window, which is how the restart below reads back the file
        // the editor saved.
        TFMain &start(const QByteArray &ini) {
            dir.writeConfig(ini);
            window = std::make_unique<TFMain>(dir.path(), fdm);
            // The quit handler is replaced by one that does nothing, so the window cannot end the
            // test run.
            window->setQuitHandler([] {});
            window->show();
            return *window;
        }
        // An editor in front of the window, applying to it like the menu's.
        std::unique_ptr<TFConfig> editor() {
            TFMain *w = window.get();
            // The callback passes each saved Settings to applySettings on the running window, and
            // the window becomes the editor's parent.
            return std::make_unique<TFConfig>(
                dir.path(), &w->station().PlayAlarma1(),
                [w](const Settings &saved) { w->applySettings(saved); }, w);
        }
    };

private slots:
    void openedFromTheMenuWhileTheTimersGoOn() {
        // boxes records the message boxes raised during the test, so lastText can be checked after
        // each save.
        BoxRecorder boxes;
        Rig r;
        TFMain &w = r.start("[Iconos]\nIco5=Si\nIco6=Si\n");
        QVERIFY(!w.ImagenN[4]->isHidden());
        // The logger is armed and the logging timer is cut to 50 ms, so that its ticks can be
        // counted in under a second.
        w.station().logger().arm(true, 1);
        w.station().TimerDB().setInterval(50);
        QSignalSpy ticks(&w.station().TimerDB(), &QTimer::timeout);

        QPointer<TFConfig> seen;
        bool checked = false;
        // Queued with zero delay, the lambda runs from the event loop that the modal editor opens
        // inside ConfigComunicacion1Click. It can therefore find, inspect and drive the editor
        // before that call returns.
        QTimer::singleShot(0, [&] {
            auto *editor = qobject_cast<TFConfig *>(QApplication::activeModalWidget());
            QVERIFY(editor);
            seen = editor;
            QVERIFY(editor->isModal());
            QCOMPARE(editor->parentWidget(), &w);
            const int before = ticks.count();
            // At 50 ms the timer would fire about eight times in 400 ms. Requiring at least three
            // shows that the window's timers keep running behind the modal editor.
            QTest::qWait(400);
            QVERIFY2(ticks.count() - before >= 3, qPrintable(QString::number(ticks.count())));

            // Clearing Habilita_Imagen5 and saving hides Imagen5 at once.
            editor->Hoja_Iconos->Habilita_Imagen[4]->click();
            editor->Btn_GuardarClick();
            QCOMPARE(boxes.lastText(), kSaved);
            QVERIFY(w.ImagenN[4]->isHidden());
            QVERIFY(!w.ImagenN[4]->isEnabled());
            QVERIFY(!w.ImagenN[5]->isHidden());
            QVERIFY(editor->isVisible()); // the window stays open after a save
            // Cancel closes the editor, which ends the modal call; checked shows that the lambda
            // got this far.
            editor->Btn_CancelaClick();
            checked = true;
        });
        w.ConfigComunicacion1Click();
        QVERIFY(checked);
        QTRY_VERIFY(seen.isNull()); // destroyed on closing
        // The save also wrote Ico5=No to Config.ini.
        QCOMPARE(ConfigFile(r.dir.file("Config.ini")).readString("Iconos", "Ico5", ""),
                 QString("No"));

        // The change survives a restart.
        r.window.reset();
        // start rewrites Config.ini with its own saved contents and builds a fresh window from it.
        TFMain &again = r.start(TestSupport::readFile(r.dir.file("Config.ini")));
        QVERIFY(again.ImagenN[4]->isHidden());
        QVERIFY(!again.ImagenN[5]->isHidden());
    }

    void everySettingReachesTheRunningWindow() {
        BoxRecorder boxes;
        Rig r;
        Simulator sim;
        // The simulator provides a device path, and COM1 is pointed at it below.
        QVERIFY(sim.start());
        TFMain &w = r.start("[Comunicacion]\nDataBits=3\nStopBits=0\nFlowControl=2\n"
                            "[BotonesMenu]\nBoton1=Si\nTxt1=Bomba\n[Puertos]\nCOM1=" +
                            sim.devicePath().toUtf8() + "\n");
        // The current baud rate is kept to show that a new speed is saved but not applied to the
        // open port.
        const qint32 speed = w.station().Com_Serie.settings().baudRate;
        // The configuration has no DB entry, so logging starts off and the Habilita_DB click below
        // switches it on.
        QVERIFY(!w.station().TimerDB().isActive());
        auto editor = r.editor();
        TFConfig &e = *editor;

        e.Hoja_Comunicacion->Config_Puerto->setCurrentIndex(2);
        e.Hoja_Comunicacion->Config_Velocidad->setCurrentIndex(0);
        e.Hoja_Comunicacion->Habilita_DB->click();
        e.Hoja_Comunicacion->Selecciona_Tiempo->setCurrentIndex(2);
        e.Hoja_Menu->Habilita_Boton[0]->click();
        e.Hoja_Menu->Habilita_Boton[4]->click();
        e.Hoja_Menu->Texto_Boton[4]->setText("Agitador");
        e.Hoja_Iconos->Habilita_Imagen[2]->click();
        // Icon and panel positions are set in the editor's state directly. The checks below expect
        // icon 3 at (321, 50) and panel 1 at (150, 222).
        e.state().Icons[2].Left = 321;
        e.Hoja_Paneles->Habilita_Panel[0]->click();
        e.Hoja_Paneles->Selecciona_Decimal[0]->setCurrentIndex(1);
        e.Hoja_Paneles->a[0]->setText("5");
        e.Hoja_Paneles->b[0]->setText("2");
        e.Hoja_Paneles->c[0]->setText("-10");
        e.Hoja_Paneles->unidad[0]->setEditText("psi");
        e.state().Panels[0].Top = 222;
        e.Hoja_Alarma->CheckAlarma1->click();
        e.Hoja_Alarma->check_envio[1]->click();
        e.Hoja_Alarma->texto_smtp->setText("smtp.planta.local");
        e.Hoja_Alarma->texto_puerto->setText("587");
        e.Hoja_Alarma->texto_tiempo_envio->setCurrentIndex(3);
        e.Hoja_Alarma->texto_asunto[1]->setText("Alarma 16");
        // One save applies everything above; exactly one box, the success text, is expected.
        e.Btn_GuardarClick();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.lastText(), kSaved);

        // Port name now, speed at the next start.
        QCOMPARE(w.station().Com_Serie.settings().portName, QString("COM3"));
        QCOMPARE(w.station().Com_Serie.settings().baudRate, speed);
        QVERIFY(w.station().TimerDB().isActive());
        // Selecciona_Tiempo index 2 gives a logging period of one minute.
        QCOMPARE(w.station().TimerDB().interval(), 60 * 1000);
        QVERIFY(w.Boton[0]->isHidden() && !w.Boton[0]->isEnabled());
        QVERIFY(!w.Boton[4]->isHidden() && w.Boton[4]->isEnabled());
        QCOMPARE(w.Boton[4]->text(), QString("Agitador"));
        QVERIFY(!w.ImagenN[2]->isHidden() && w.ImagenN[2]->isEnabled());
        QCOMPARE(w.ImagenN[2]->pos(), QPoint(321, 50));
        QCOMPARE(w.ImagenN[7]->pos(), QPoint(640, 50)); // hidden ones move too
        QVERIFY(!w.Panel_Info[0]->isHidden());
        // No value has been read yet, so the panel shows 0 with the chosen unit.
        QCOMPARE(w.Panel_Info[0]->text(), QString("0 psi"));
        QCOMPARE(w.Panel_Info[0]->pos(), QPoint(150, 222));
        const RuntimeSettings &s = w.station().settings();
        QCOMPARE(s.Panels[0].A, 5);
        QCOMPARE(s.Panels[0].B, 2);
        QCOMPARE(s.Panels[0].C, -10);
        QCOMPARE(s.Panels[0].Decimals, 1);
        // Icon 3 had no OffPath configured and gets the default picture under img.
        QCOMPARE(s.Icons[2].OffPath, r.dir.file("img/noimage.png"));
        QCOMPARE(s.AlarmEnabled, 1);
        QCOMPARE(s.AlarmSoundPath, r.dir.file("alarm/Alarma.mp3"));
        QCOMPARE(s.SmtpServer, QString("smtp.planta.local"));
        QCOMPARE(s.SmtpPort, QString("587"));
        QCOMPARE(s.ResendIndex, 3);
        QCOMPARE(s.Mail2Enabled, 1);
        QCOMPARE(s.Mail2Subject, QString("Alarma 16"));

        // The saved period stays when the list is emptied before a second save.
        e.Hoja_Comunicacion->Selecciona_Tiempo->setEditText(QString());
        e.Btn_GuardarClick();
        // countText counts the boxes with that text, so two successful saves have been shown.
        QCOMPARE(boxes.countText(kSaved), 2);
        QCOMPARE(w.station().TimerDB().interval(), 60 * 1000);
        QVERIFY(w.station().TimerDB().isActive());

        // The panel switched on in the editor follows the controller. The
        // editor saved COM3: point it at the simulator too.
        e.Hoja_Comunicacion->Config_Puerto->setCurrentIndex(0);
        e.Btn_GuardarClick();
        // The editor is dropped before connecting; its settings have already reached the window.
        editor.reset();
        w.Conectar1Click();
        QVERIFY(w.station().Com_Serie.connected());
        QVERIFY(sim.command("analog 1 100"));
        // With A=5, B=2, C=-10 and one decimal, a reading of 100 is expected to show as 240.0,
        // which matches 5*100/2-10.
        QTRY_COMPARE_WITH_TIMEOUT(w.Panel_Info[0]->text(), QString("240.0 psi"), 4000);

        // Logging switched off stops the logger.
        w.Desconectar1Click();
        // A new editor starts from the saved settings, where logging is on, so one click turns it
        // off.
        editor = r.editor();
        editor->Hoja_Comunicacion->Habilita_DB->click();
        editor->Btn_GuardarClick();
        QVERIFY(!w.station().TimerDB().isActive());
    }

    void aPictureThatFailsWhileApplyingStopsTheRest() {
        BoxRecorder boxes;
        Rig r;
        // Boton2=Si makes button 2 visible at start, so the click below hides it.
        TFMain &w = r.start("[BotonesMenu]\nBoton2=Si\n");
        auto editor = r.editor();
        editor->Hoja_Menu->Habilita_Boton[1]->click();
        editor->Hoja_Iconos->Habilita_Imagen[0]->click();
        editor->Hoja_Fondo->Texto_Path_Imagen->setText(r.dir.file("img/no-such.jpg"));
        // The background path names a missing file, so applying stops at the picture.
        editor->Btn_GuardarClick();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].title, AppInfo::title());
        // The error box carries the application title, and its text starts with the missing path.
        QVERIFY(boxes.lastText().startsWith("Cannot open file \"" + r.dir.file("img/no-such.jpg")));
        QVERIFY(!boxes.contains(kSaved));
        // The file is whole, the steps before the picture are done, the rest not.
        QCOMPARE(ConfigFile(r.dir.file("Config.ini")).readString("ImagenFondo", "Imagen", ""),
                 r.dir.file("img/no-such.jpg"));
        // Mensaje2 holds its default value in the file, so the whole configuration was written and
        // not only the changed keys.
        QCOMPARE(ConfigFile(r.dir.file("Config.ini")).readString("Alarmas", "Mensaje2", ""),
                 QString("Mensaje a enviar 2"));
        // Button 2 is hidden because the button step ran before the picture. Icon 1 stays hidden
        // because its step never ran.
        QVERIFY(w.Boton[1]->isHidden());
        QVERIFY(w.ImagenN[0]->isHidden());
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs the private slots.
QTEST_MAIN(TstSettingsApply)
#include "tst_settings_apply.moc"
