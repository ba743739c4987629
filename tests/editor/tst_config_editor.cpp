// The configuration editor's window on a temporary ExeDir: the load at open,
// the enabling rules, value checks, dialogs, the layout page, the alarm and
// mail tests, and the save with what it writes and hands over.
#include "common/AppInfo.h"
#include "editor/EditorWidgets.h"
#include "editor/PageAlarma.h"
#include "editor/PageComunicacion.h"
#include "editor/PageFondo.h"
#include "editor/PageIconos.h"
#include "editor/PageMenu.h"
#include "editor/PagePaneles.h"
#include "editor/PagePantalla.h"
#include "editor/PagePlanta.h"
#include "editor/TFConfig.h"
#include "notify/AlarmPlayer.h"
#include "settings/ConfigFile.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

using MessageBoxes::Answer;
using MessageBoxes::Kind;
using TestSupport::BoxRecorder;
using TestSupport::ExeDir;
using TestSupport::readFile;
using TestSupport::SmtpSink;

namespace {

// Text of the information box that a completed save raises; tests count it to tell how many saves
// went through.
const QString kSaved = QStringLiteral("Los datos han sido guardados con exito");

// The editor on its own, handing its settings to a list instead of a main
// window, with a file chooser that answers from a queue.
struct Rig {
    // Temporary folder the editor takes as its program folder; Config.ini and the img and alarm
    // files the tests point at live under it.
    ExeDir dir;
    // The window under test; open() replaces it, so a second open in one test builds a new editor
    // over the same folder and file.
    std::unique_ptr<TFConfig> w;
    // One entry per settings hand-over; a save that is refused or whose write fails adds none,
    // which is how tests tell a completed save apart.
    QList<Settings> applied;
    // Every request the editor made to the file chooser, in order, so titles, filters, start
    // folders and the preview flag can be checked afterwards.
    QList<FileDialogRequest> dialogs;
    // Answers for the coming file choosers, taken front first; the tests queue them before the
    // click that opens the chooser.
    QStringList choices;

    // A null array, the default, leaves the folder as it is, so open() with no argument starts
    // without a Config.ini, while any given text replaces the file before the editor reads it.
    TFConfig &open(const QByteArray &ini = {}, AlarmPlayer *player = nullptr) {
        if (!ini.isNull())
            dir.writeConfig(ini);
        // The editor gets the folder, the optional alarm player, a sink that appends each
        // handed-over Settings to applied, a null fourth argument and the chooser below; both
        // callbacks capture this Rig.
        w = std::make_unique<TFConfig>(
            dir.path(), player, [this](const Settings &s) { applied << s; }, nullptr,
            [this](QWidget *, const FileDialogRequest &r) {
                dialogs << r;
                // With the queue empty the chooser returns an empty string, which the tests use as
                // the user cancelling the dialog.
                return choices.isEmpty() ? QString() : choices.takeFirst();
            });
        return *w;
    }
    QString ini() const { return dir.file("Config.ini"); }
    // Reads one key back through ConfigFile; an absent key gives "<missing>", so a comparison with
    // any expected value fails visibly instead of matching an empty default.
    QString read(const QString &section, const QString &key) const {
        return ConfigFile(ini()).readString(section, key, "<missing>");
    }
};

// "Section/Key=Value" for every key line of the file, in order.
QStringList keyLines(const QByteArray &bytes) {
    // Gathers the file's key lines, prefixed with their section, so whole files can be compared in
    // order without caring about blank lines, comments or line endings.
    QStringList out;
    QString section;
    // Splitting on '\n' leaves a '\r' at the end of CRLF lines; trimmed() removes it, so
    // "[Paneles]\r" still yields the section "Paneles" and key lines carry no line ending.
    for (const QString &line : QString::fromUtf8(bytes).split('\n')) {
        const QString t = line.trimmed();
        // A header loses its first and last character, "[Paneles]" giving "Paneles"; any other
        // line holding '=' counts as a key under the last header seen, or under an empty section
        // before the first header.
        if (t.startsWith('['))
            section = t.mid(1, t.size() - 2);
        else if (t.contains('='))
            out << section + '/' + t;
    }
    return out;
}

// The file a save writes from nothing, with the editor's defaults.
QStringList defaultKeyLines(const QString &exeDir) {
    // Nine communication keys open the default file; every block below is in the order a save from
    // nothing writes, since the test compares whole lists, not sets.
    QStringList k{"Comunicacion/PuertoCom=0",
                  "Comunicacion/BaudRate=7",
                  "Comunicacion/DataBits=2",
                  "Comunicacion/StopBits=1",
                  "Comunicacion/Parity=0",
                  "Comunicacion/FlowControl=0",
                  "Comunicacion/DB=No",
                  "Comunicacion/RecordTime=0",
                  "Comunicacion/ConectarAlIniciar=0"};
    // Menu buttons 1 to 8, each off and labelled "Boton n", two keys per button.
    for (int n = 1; n <= 8; ++n)
        k << QString("BotonesMenu/Boton%1=No").arg(n)
          << QString("BotonesMenu/Txt%1=Boton %1").arg(n);
    // The background picture defaults to img/noimage.jpg under the program folder, the path the
    // Fondo page shows at open.
    k << "ImagenFondo/Imagen=" + exeDir + "/img/noimage.jpg";
    // Sixteen icons of three keys each, off, with both pictures set to img/noimage.png under the
    // program folder.
    for (int n = 1; n <= 16; ++n)
        k << QString("Iconos/Ico%1=No").arg(n)
          << QString("Iconos/Off%1=%2/img/noimage.png").arg(n).arg(exeDir)
          << QString("Iconos/On%1=%2/img/noimage.png").arg(n).arg(exeDir);
    // Four panels of six keys: off, no decimals, A and B at 1, C at 0 and the unit "unid.".
    for (int n = 1; n <= 4; ++n)
        k << QString("Paneles/Panel%1=No").arg(n) << QString("Paneles/Decimal%1=0").arg(n)
          << QString("Paneles/A%1=1").arg(n) << QString("Paneles/B%1=1").arg(n)
          << QString("Paneles/C%1=0").arg(n) << QString("Paneles/Unidad%1=unid.").arg(n);
    // Icon X steps by 80 across a row of eight and restarts, Y is 50 for icons 1 to 8 and 100 for
    // 9 to 16: icon 1 at (80,50), icon 8 at (640,50), icon 9 at (80,100).
    for (int n = 1; n <= 16; ++n)
        k << QString("Pantalla/Icono%1X=%2").arg(n).arg(80 * ((n - 1) % 8 + 1))
          << QString("Pantalla/Icono%1Y=%2").arg(n).arg(n <= 8 ? 50 : 100);
    // Panel n sits at X = 150·n and Y = 200, so panel 4 is at (600,200), the place the layout test
    // expects for it.
    for (int n = 1; n <= 4; ++n)
        k << QString("Pantalla/Panel%1X=%2").arg(n).arg(150 * n)
          << QString("Pantalla/Panel%1Y=200").arg(n);
    // Eighteen alarm and mail keys close the list, giving 9 + 16 + 1 + 48 + 24 + 40 + 18 = 156
    // lines, the count the plant test adds its eleven keys to.
    k << "Alarmas/Alarma1=0"
      << "Alarmas/Alarma1MP3=" + exeDir + "/alarm/Alarma.mp3"
      << "Alarmas/ServerSMTP=mail.example.com"
      << "Alarmas/Email=usuario@example.com"
      << "Alarmas/PuertoSMTP=26"
      << "Alarmas/ReEnvio=0"
      << "Alarmas/UsuarioMail=usuario@example.com"
      << "Alarmas/ClaveMail=482915"
      << "Alarmas/EmailDestino=destino@example.com"
      << "Alarmas/HabilitaMail1=0"
      << "Alarmas/Asunto1=Asunto Mensaje 1"
      << "Alarmas/Mensaje1=Mensaje a enviar 1"
      << "Alarmas/HabilitaMail2=0"
      << "Alarmas/Asunto2=Asunto Mensaje 2"
      << "Alarmas/Mensaje2=Mensaje a enviar 2"
      << "Alarmas/SMTPS=0"
      << "Alarmas/SinCifrar=0"
      << "Alarmas/CA=";
    return k;
}

// Sends a focus loss with the tab reason, as a user tabbing out would; a loss with
// ActiveWindowFocusReason does not run the editor's value check, as valueChecksWhenLeavingAAndB
// shows.
void leave(QWidget *field) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &out);
}

} // namespace

// Qt Test runs each private slot as one test; most first create a BoxRecorder so the message boxes
// the editor raises are recorded, and answered when a test queues an answer, instead of waiting on
// a user.
class TstConfigEditor : public QObject {
    Q_OBJECT

private slots:
    void opensWithoutAConfigFile() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(w.windowTitle(), QString("Configuración del Sistema"));
        // The window, the page tabs and the side menu open at fixed sizes.
        QCOMPARE(w.size(), QSize(904, 662));
        QCOMPARE(w.Paginas->size(), QSize(707, 600));
        QCOMPARE(w.Panel_Menu->size(), QSize(180, 600));
        QStringList tabs;
        for (int i = 0; i < w.Paginas->count(); ++i)
            tabs << w.Paginas->tabText(i);
        QCOMPARE(tabs, QStringList({"  Comunic.  ", "Botones Menú", "Imagen Fondo", "   Iconos   ",
                                    "   Paneles   ", "   Pantalla   ", "Alarmas", "Planta"}));
        QCOMPARE(w.Paginas->currentIndex(), 0);
        QVERIFY(w.Memo_Ayuda->toPlainText().startsWith("COMUNICACION: \n\nEn esta pantalla"));
        QCOMPARE(w.Btn_Guardar->text(), QString("Guardar Cambios"));
        QCOMPARE(w.Btn_Cancela->text(), QString("Cerrar Configuración"));

        QStringList serial;
        for (QComboBox *list : w.Hoja_Comunicacion->serialLists())
            serial << list->currentText();
        // These texts are what the lists show for the stored defaults PuertoCom=0, BaudRate=7,
        // DataBits=2, StopBits=1, Parity=0 and FlowControl=0 that an unchanged save writes.
        QCOMPARE(serial, QStringList({"COM1", "115200", "7", "1.5", "None", "Hardware"}));
        QVERIFY(!w.Hoja_Comunicacion->Habilita_DB->isChecked());
        QVERIFY(!w.Hoja_Comunicacion->Conectar_Al_Iniciar->isChecked()); // off unless asked
        QCOMPARE(w.Hoja_Comunicacion->Conectar_Al_Iniciar->text(), QString("Conectar al iniciar"));
        // The logging period and its label follow the DB box, so with logging off both start
        // disabled.
        QVERIFY(!w.Hoja_Comunicacion->Selecciona_Tiempo->isEnabled());
        QVERIFY(!w.Hoja_Comunicacion->Etiqueta_RecordTime->isEnabled());
        for (int n = 0; n < 8; ++n) {
            QVERIFY(!w.Hoja_Menu->Habilita_Boton[n]->isChecked());
            QVERIFY(!w.Hoja_Menu->Texto_Boton[n]->isEnabled());
            QCOMPARE(w.Hoja_Menu->Texto_Boton[n]->text(), QString("Boton %1").arg(n + 1));
        }
        for (int n = 0; n < 16; ++n) {
            QVERIFY(!w.Hoja_Iconos->Habilita_Imagen[n]->isChecked());
            QVERIFY(!w.Hoja_Iconos->Imagen_On[n]->isEnabled());
            QVERIFY(!w.Hoja_Iconos->Etiqueta_Off[n]->isEnabled());
        }
        for (int n = 0; n < 4; ++n) {
            QVERIFY(!w.Hoja_Paneles->Habilita_Panel[n]->isChecked());
            QVERIFY(!w.Hoja_Paneles->Selecciona_Decimal[n]->isEnabled());
            // Only the decimals list follows the panel box; A, B and C stay editable,
            // right-aligned.
            QVERIFY(w.Hoja_Paneles->a[n]->isEnabled()); // the edits stay enabled
            QCOMPARE(w.Hoja_Paneles->a[n]->alignment() & Qt::AlignRight, Qt::AlignRight);
        }
        PageAlarma *al = w.Hoja_Alarma;
        QVERIFY(!al->CheckAlarma1->isChecked());
        QVERIFY(!al->Boton_TestAlarma1->isEnabled() && !al->Boton_BuscaAlarma1->isEnabled());
        QCOMPARE(al->Texto_Alarma1->text(), r.dir.file("alarm/Alarma.mp3"));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!al->check_envio[i]->isChecked());
            QVERIFY(!al->texto_asunto[i]->isEnabled() && !al->boton_envio[i]->isEnabled());
        }
        QCOMPARE(al->texto_clave->echoMode(), QLineEdit::Password);
        QCOMPARE(w.Hoja_Fondo->Texto_Path_Imagen->text(), r.dir.file("img/noimage.jpg"));
        // Opening reads only: no Config.ini exists until a save writes one.
        QVERIFY(!QFile::exists(r.ini()));
    }

    void anUnchangedSaveWritesTheDefaultsInOrder() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open();
        // The first save from nothing raises one information box, hands the settings over once and
        // writes exactly the 156 default key lines.
        w.Btn_GuardarClick();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].kind, Kind::Information);
        QCOMPARE(boxes.lastText(), kSaved);
        QCOMPARE(keyLines(readFile(r.ini())), defaultKeyLines(r.dir.path()));
        QCOMPARE(r.applied.size(), 1);

        // Saving again works and writes the same file.
        const QByteArray first = readFile(r.ini());
        // A second unchanged save writes byte for byte the same file, so reading back what was
        // written changes nothing.
        w.Btn_GuardarClick();
        QCOMPARE(boxes.countText(kSaved), 2);
        QCOMPARE(readFile(r.ini()), first);
    }

    void storedValuesThatTheEditorKeepsOrReplaces() {
        BoxRecorder boxes;
        Rig r;
        // The file mixes values the editor shows as they are, values it cannot show and values of
        // disabled entries, to check which ones the save keeps.
        TFConfig &w = r.open("[Comunicacion]\nDB=si\nRecordTime=-1\nBaudRate=12\n"
                             "[BotonesMenu]\nBoton3=No\nTxt3=Mi boton\nBoton4=Si\nTxt4=Bomba\n"
                             "Boton5=Si\nTxt5=Bomba de recirculacion\n"
                             "[Iconos]\nIco5=No\nOff5=/planta/off5.png\nOn5=/planta/on5.png\n"
                             "[Paneles]\nPanel2=No\nDecimal2=2\nA2=5\nB2=7\nC2=9\nUnidad2=bar\n"
                             "Panel3=Si\nA3=1000000\nB3=-65536\n"
                             "[Alarmas]\nAlarma1=2\nHabilitaMail1=1\nAsunto1=Entrada 15\n");
        // Only "Si" checks the DB box, so "si" leaves it off; the save still writes "si" back
        // untouched.
        QVERIFY(!w.Hoja_Comunicacion->Habilita_DB->isChecked());
        // RecordTime=-1 and BaudRate=12 select no entry, so both lists open empty.
        QCOMPARE(w.Hoja_Comunicacion->Selecciona_Tiempo->currentText(), QString());
        QCOMPARE(w.Hoja_Comunicacion->Config_Velocidad->currentText(), QString());
        // Button 3 is off, so its stored "Mi boton" is replaced by the default label at open and
        // saved as "Boton 3".
        QCOMPARE(w.Hoja_Menu->Texto_Boton[2]->text(), QString("Boton 3"));
        QCOMPARE(w.Hoja_Menu->Texto_Boton[3]->text(), QString("Bomba"));
        QVERIFY(w.Hoja_Menu->Texto_Boton[3]->isEnabled());
        // Panel 2 is off, so every one of its stored values is shown and saved as the default: 0
        // decimals, A 1, B 1, C 0, "unid.".
        QCOMPARE(w.Hoja_Paneles->unidad[1]->currentText(), QString("unid."));
        QVERIFY(w.Hoja_Alarma->check_envio[0]->isChecked());
        QVERIFY(w.Hoja_Alarma->boton_envio[0]->isEnabled());
        QCOMPARE(w.Hoja_Alarma->texto_asunto[0]->text(), QString("Entrada 15"));

        w.Btn_GuardarClick();
        QCOMPARE(boxes.lastText(), kSaved);
        QCOMPARE(r.read("Comunicacion", "DB"), QString("si"));
        QCOMPARE(r.read("Comunicacion", "RecordTime"), QString("-1"));
        // An empty speed list is written as -1, not the 12 that was read.
        QCOMPARE(r.read("Comunicacion", "BaudRate"), QString("-1"));
        QCOMPARE(r.read("BotonesMenu", "Txt3"), QString("Boton 3"));
        QCOMPARE(r.read("BotonesMenu", "Txt4"), QString("Bomba"));
        // Longer than the fields take when typed: kept whole.
        QCOMPARE(r.read("BotonesMenu", "Txt5"), QString("Bomba de recirculacion"));
        // Values of an enabled panel are kept whole however large, including the negative B3.
        QCOMPARE(r.read("Paneles", "A3"), QString("1000000"));
        QCOMPARE(r.read("Paneles", "B3"), QString("-65536"));
        // A disabled icon keeps its picture paths, unlike a disabled panel, whose values go back
        // to defaults.
        QCOMPARE(r.read("Iconos", "Off5"), QString("/planta/off5.png"));
        QCOMPARE(r.read("Iconos", "On5"), QString("/planta/on5.png"));
        QCOMPARE(r.read("Paneles", "Decimal2"), QString("0"));
        QCOMPARE(r.read("Paneles", "A2"), QString("1"));
        QCOMPARE(r.read("Paneles", "B2"), QString("1"));
        QCOMPARE(r.read("Paneles", "C2"), QString("0"));
        QCOMPARE(r.read("Paneles", "Unidad2"), QString("unid."));
        // Only 1 turns the alarm on: Alarma1=2 opens unchecked and is saved as 0.
        QCOMPARE(r.read("Alarmas", "Alarma1"), QString("0"));
        QCOMPARE(r.read("Alarmas", "HabilitaMail1"), QString("1"));
        // "si" is not on: no logging after the save.
        QVERIFY(!r.applied.last().loggingOn());
        // The stored flag is handed over as read, and loggingOn() treats "si" as off.
        QCOMPARE(r.applied.last().DbEnabled, QString("si"));
    }

    void valueChecksWhenLeavingAAndB() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open();
        PagePaneles *p = w.Hoja_Paneles;
        // An A of "0" raises an error box with only Ok and puts "1" back into the field.
        p->a[0]->setText("0");
        leave(p->a[0]);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].kind, Kind::Error);
        QCOMPARE(boxes.boxes()[0].buttons, MessageBoxes::Buttons::Ok);
        QCOMPARE(boxes.lastText(), QString("El valor de A en Panel 1 no puede ser 0 o nulo"));
        QCOMPARE(p->a[0]->text(), QString("1"));
        // An empty A is refused the same way, with the same message naming panel 3.
        p->a[2]->clear();
        leave(p->a[2]);
        QCOMPARE(boxes.lastText(), QString("El valor de A en Panel 3 no puede ser 0 o nulo"));
        QCOMPARE(p->a[2]->text(), QString("1"));
        // B's check catches only "0"; its message does not mention an empty value.
        p->b[3]->setText("0");
        leave(p->b[3]);
        QCOMPARE(boxes.lastText(), QString("El valor de B en Panel 4 no puede ser 0"));
        QCOMPARE(p->b[3]->text(), QString("1"));

        // Only the exact text "0" is zero; an empty B is not caught here; C has no check.
        boxes.clear();
        // "00", " 0", an empty B and a C of "0" all raise no box, as the count below confirms.
        p->a[1]->setText("00");
        leave(p->a[1]);
        p->b[1]->setText(" 0");
        leave(p->b[1]);
        p->b[2]->clear();
        leave(p->b[2]);
        p->c[0]->setText("0");
        leave(p->c[0]);
        // Leaving the window for a box or a menu is not leaving the field.
        p->a[3]->setText("0");
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(p->a[3], &away);
        QCOMPARE(boxes.count(), 0);
        // A4 is given a valid value so the save that follows is not refused by it.
        p->a[3]->setText("2");

        // Fix B3, and "00" saves as 0.
        p->b[2]->setText("3");
        w.Btn_GuardarClick();
        QCOMPARE(boxes.lastText(), kSaved);
        // "00" and " 0" both pass the save's integer check and are written as 0.
        QCOMPARE(r.read("Paneles", "A2"), QString("0"));
        QCOMPARE(r.read("Paneles", "B2"), QString("0"));
    }

    void aBadIntegerRefusesTheWholeSave() {
        BoxRecorder boxes;
        Rig r;
        // A leading comment line makes the byte comparison show that a refused save rewrites
        // nothing at all.
        const QByteArray before = "; planta\n[Comunicacion]\nPuertoCom=2\n[Paneles]\nPanel2=Si\n"
                                  "B2=4\n";
        TFConfig &w = r.open(before);
        // A change the save would write if it went through.
        w.Hoja_Comunicacion->Config_Puerto->setCurrentIndex(4);
        // The first of A1, B1, C1, A2, ... that is not a whole number is named.
        w.Hoja_Paneles->a[1]->setText("0x1F");
        w.Hoja_Paneles->b[1]->clear();
        w.Hoja_Paneles->c[3]->setText("x");
        w.Btn_GuardarClick();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].kind, Kind::Error);
        QCOMPARE(boxes.boxes()[0].title, AppInfo::title());
        QCOMPARE(boxes.lastText(), QString("'' is not a valid integer value"));
        // The file keeps its old bytes and nothing is handed over.
        QCOMPARE(readFile(r.ini()), before);
        QVERIFY(r.applied.isEmpty());

        w.Hoja_Paneles->b[1]->setText("4");
        // With B2 fixed the next failure is C4; "1,5" with a comma is not a whole number.
        w.Hoja_Paneles->c[3]->setText("1,5");
        w.Btn_GuardarClick();
        QCOMPARE(boxes.lastText(), QString("'1,5' is not a valid integer value"));
        QCOMPARE(readFile(r.ini()), before);
    }

    void aFailedWriteLeavesTheOldFileWhole() {
        BoxRecorder boxes;
        Rig r;
        const QByteArray before = "[Comunicacion]\nPuertoCom=1\n[Extra]\nClave=1\n";
        TFConfig &w = r.open(before);
        // Owner and group lose write permission so the editor's write fails.
        QFile::setPermissions(r.ini(), QFile::ReadOwner | QFile::ReadGroup);
        w.Hoja_Comunicacion->Config_Puerto->setCurrentIndex(3);
        w.Btn_GuardarClick();
        // Write permission is given back so the second save can succeed and the folder can be
        // removed.
        QFile::setPermissions(r.ini(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].title, AppInfo::title());
        // The box shows the write error and then a Spanish cause-and-remedy line naming the same
        // file.
        QCOMPARE(boxes.lastText(), "Unable to write to " + r.ini() + "\nCausa: el archivo " +
                                       r.ini() +
                                       " esta marcado de solo lectura. Solucion: quitele la "
                                       "marca (chmod ug+w) si debe poder cambiarse.");
        // A failed write leaves the old bytes intact and hands nothing over.
        QCOMPARE(readFile(r.ini()), before);
        QVERIFY(r.applied.isEmpty());
        w.Btn_GuardarClick();
        QCOMPARE(boxes.lastText(), kSaved);
        QCOMPARE(r.read("Comunicacion", "PuertoCom"), QString("3"));
        // After a completed save an unknown section and its key remain in the file.
        QCOMPARE(r.read("Extra", "Clave"), QString("1"));
    }

    // Text of several lines pasted into the mail fields: each line break
    // becomes a space, and the save writes one line per key, so that a
    // pasted "[Comunicacion]" or "DB=Si" never becomes a section or a key.
    void pastedLineBreaksBecomeSpaces() {
        BoxRecorder boxes;
        Rig r;
        const QByteArray before = "[Comunicacion]\nDB=No\nPuertoCom=1\n";
        TFConfig &w = r.open(before);
        PageAlarma &page = *w.Hoja_Alarma;
        const QString pasted = QStringLiteral("Bomba 2\r\ndetenida\n[Comunicacion]\nDB=Si\r");
        const QString flat = QStringLiteral("Bomba 2 detenida [Comunicacion] DB=Si ");
        // For each of three mail fields the pasted text lands between "<" and ">" with its breaks
        // flattened.
        for (QLineEdit *e : {page.texto_asunto[0], page.texto_mensaje[1], page.texto_destino}) {
            e->clear();
            e->insert(QStringLiteral("<"));
            QGuiApplication::clipboard()->setText(pasted);
            e->paste();
            e->insert(QStringLiteral(">"));
            // "Bomba 2\r\ndetenida\n[Comunicacion]\nDB=Si\r" becomes "Bomba 2 detenida
            // [Comunicacion] DB=Si ": each break becomes one space, so the trailing '\r' becomes a
            // trailing space.
            QCOMPARE(e->text(), u'<' + flat + u'>');
        }
        // "\r\n" counts as one break, so two in a row give the two spaces between "a" and "b".
        QCOMPARE(EditorWidgets::oneLine(QStringLiteral("a\r\n\r\nb\rc\nd")),
                 QStringLiteral("a  b c d"));
        w.Btn_GuardarClick();
        QCOMPARE(boxes.lastText(), kSaved);
        QCOMPARE(r.read("Alarmas", "Asunto1"), u'<' + flat + u'>');
        QCOMPARE(r.read("Alarmas", "Mensaje2"), u'<' + flat + u'>');
        QCOMPARE(r.read("Alarmas", "EmailDestino"), u'<' + flat + u'>');
        // The pasted "DB=Si" did not become a key: DB keeps its stored "No".
        QCOMPARE(r.read("Comunicacion", "DB"), QString("No"));
        const QByteArray saved = readFile(r.ini());
        // One "[Comunicacion]" is the real header, the three others sit inside the three field
        // values.
        QCOMPARE(saved.count("[Comunicacion]"), 4); // its header, and three values
        QVERIFY(saved.startsWith("[Comunicacion]\n"));
        // "\n[" counts only headers not at the start of the file: seven sections in all,
        // [Comunicacion] first.
        QCOMPARE(saved.count("\n["), 6); // the other six sections, no more
    }

    void aWindows1252FileKeepsItsEncodingAndEverythingUnknown() {
        BoxRecorder boxes;
        Rig r;
        const QByteArray before =
            "; Korvane Direct - planta norte\r\n[Comunicacion]\r\nPuertoCom=1\r\n"
            "; puerto del PLC\r\n\r\n[Paneles]\r\nPanel1=Si\r\nUnidad1=\xB0"
            "C\r\nNota=presi\xF3n\r\n\r\n[Puertos]\r\nCOM2=/dev/ttyUSB0\r\n";
        // A Windows-1252 file with CRLF lines, comments, a key the editor does not know and a
        // section it does not know.
        TFConfig &w = r.open(before);
        // The single high byte in Unidad1 is read as the two-character text compared here.
        QCOMPARE(w.Hoja_Paneles->unidad[0]->currentText(), QString::fromUtf8("°C"));
        w.Btn_GuardarClick();
        QCOMPARE(boxes.lastText(), kSaved);
        const QByteArray after = readFile(r.ini());
        // The leading comment, the line endings and the order of the first keys come back as they
        // were.
        QVERIFY(after.startsWith(
            "; Korvane Direct - planta norte\r\n[Comunicacion]\r\nPuertoCom=1\r\n"));
        QVERIFY(after.contains("Unidad1=\xB0"
                               "C\r\n"));
        // The unit is written back as the same single byte, not as its two-byte UTF-8 form.
        QVERIFY(!after.contains("\xC2\xB0"));
        QVERIFY(after.contains("; puerto del PLC\r\n"));
        QVERIFY(after.contains("Nota=presi\xF3n\r\n"));
        QVERIFY(after.contains("[Puertos]\r\nCOM2=/dev/ttyUSB0\r\n"));
        // The save adds Unidad2 to Unidad4 for the panels the file lacked, without a second
        // Unidad1: four in all.
        QCOMPARE(keyLines(after).filter("Paneles/Unidad").size(), 4);
    }

    void aPictureThatFailsAtOpenIsReportedAndTheRestLoads() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open("[Iconos]\nIco2=Si\nOn2=/no/such/on2.png\nOff2=" +
                             r.dir.file("img/Luz_No.png").toUtf8() +
                             "\nIco3=Si\nOn3=/no/such/on3.png\n[Paneles]\nPanel1=Si\nA1=7\n"
                             "Unidad1=bar\n[Pantalla]\nIcono2X=33\n[Alarmas]\nAlarma1=1\n"
                             "HabilitaMail2=1\n");
        // The two pictures that cannot be opened share one box, which names both paths.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].title, AppInfo::title());
        QVERIFY(boxes.lastText().contains("Cannot open file \"/no/such/on2.png\""));
        QVERIFY(boxes.lastText().contains("/no/such/on3.png"));
        // The picture that does exist still loads, and the other pages read their keys too.
        QVERIFY(!w.Hoja_Iconos->Imagen_Off[1]->pixmap().isNull());
        QCOMPARE(w.Hoja_Paneles->a[0]->text(), QString("7"));
        QCOMPARE(w.Hoja_Pantalla->Icono[1]->x(), 33);
        QVERIFY(w.Hoja_Alarma->CheckAlarma1->isChecked());
        QVERIFY(w.Hoja_Alarma->check_envio[1]->isChecked());
        w.Btn_GuardarClick();
        QCOMPARE(r.read("Paneles", "A1"), QString("7"));
        QCOMPARE(r.read("Paneles", "Unidad1"), QString("bar"));
        // Paths are written back as read, even for a file that is missing.
        QCOMPARE(r.read("Iconos", "On2"), QString("/no/such/on2.png"));
        QCOMPARE(r.read("Alarmas", "HabilitaMail2"), QString("1"));
    }

    void connectAtStartIsAnOnOffKey() {
        BoxRecorder boxes;
        {
            Rig r;
            TFConfig &w = r.open("[Comunicacion]\nConectarAlIniciar=1\n");
            QVERIFY(w.Hoja_Comunicacion->Conectar_Al_Iniciar->isChecked());
            w.Hoja_Comunicacion->Conectar_Al_Iniciar->click();
            w.Btn_GuardarClick();
            // A stored 1 opens checked, and a click turns it off, saved as 0.
            QCOMPARE(r.read("Comunicacion", "ConectarAlIniciar"), QString("0"));
        }
        {
            // Only 1 is on, as for the other number flags.
            Rig r;
            TFConfig &w = r.open("[Comunicacion]\nConectarAlIniciar=2\n");
            QVERIFY(!w.Hoja_Comunicacion->Conectar_Al_Iniciar->isChecked());
            w.Hoja_Comunicacion->Conectar_Al_Iniciar->click();
            w.Btn_GuardarClick();
            // A stored 2 opens unchecked, and a click saves it as 1.
            QCOMPARE(r.read("Comunicacion", "ConectarAlIniciar"), QString("1"));
        }
    }

    void boxesEnableTheirControlsAndKeepTheFlags() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open();
        w.Hoja_Comunicacion->Habilita_DB->click();
        QVERIFY(w.Hoja_Comunicacion->Selecciona_Tiempo->isEnabled());
        // state() follows each click at once, without a save: the text flags become "Si" or "No",
        // the alarm and mail flags 1 or 0.
        QCOMPARE(w.state().DbEnabled, QString("Si"));
        w.Hoja_Menu->Habilita_Boton[6]->click();
        QVERIFY(w.Hoja_Menu->Texto_Boton[6]->isEnabled());
        QVERIFY(w.Hoja_Menu->Etiqueta_btn[6]->isEnabled());
        QCOMPARE(w.state().Buttons[6].Enabled, QString("Si"));
        w.Hoja_Iconos->Habilita_Imagen[11]->click();
        QVERIFY(w.Hoja_Iconos->Imagen_On[11]->isEnabled());
        QVERIFY(w.Hoja_Iconos->Etiqueta_On[11]->isEnabled());
        QCOMPARE(w.state().Icons[11].Enabled, QString("Si"));
        w.Hoja_Paneles->Habilita_Panel[2]->click();
        QVERIFY(w.Hoja_Paneles->Selecciona_Decimal[2]->isEnabled());
        QCOMPARE(w.state().Panels[2].Enabled, QString("Si"));
        w.Hoja_Alarma->CheckAlarma1->click();
        QVERIFY(w.Hoja_Alarma->Boton_TestAlarma1->isEnabled());
        QCOMPARE(w.state().AlarmEnabled, 1);
        w.Hoja_Alarma->check_envio[1]->click();
        QVERIFY(w.Hoja_Alarma->texto_mensaje[1]->isEnabled());
        QVERIFY(w.Hoja_Alarma->boton_envio[1]->isEnabled());
        QCOMPARE(w.state().Mail2Enabled, 1);
        // A second click undoes the first, for the controls and for the flag.
        w.Hoja_Alarma->check_envio[1]->click();
        QVERIFY(!w.Hoja_Alarma->boton_envio[1]->isEnabled());
        QCOMPARE(w.state().Mail2Enabled, 0);
        w.Hoja_Menu->Habilita_Boton[6]->click();
        QCOMPARE(w.state().Buttons[6].Enabled, QString("No"));
        QVERIFY(!w.Hoja_Menu->Texto_Boton[6]->isEnabled());
        QCOMPARE(boxes.count(), 0);
    }

    void eachPageShowsItsHelpText() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open();
        const QStringList headings{
            "COMUNICACION: ", "BOTONES DE MENU: ", "IMAGEN DE FONDO: ", "ICONOS: ",
            "PANELES: ",      "PANTALLA: ",        "ALARMA: ",          "PLANTA: "};
        // Walking back from the last page makes every setCurrentIndex a real change, page 0
        // included, since the window opens on page 0 and selecting the current page again changes
        // nothing.
        for (int i = w.Paginas->count() - 1; i >= 0; --i) {
            w.Paginas->setCurrentIndex(i);
            QVERIFY(w.Memo_Ayuda->toPlainText().startsWith(headings[i] + "\n\n"));
        }
        w.Paginas->setCurrentIndex(2);
        QVERIFY(w.Memo_Ayuda->toPlainText().endsWith(
            "alto = 530 pixeles.\nLa imagen puede ser formato JPG o PNG"));
        w.Paginas->setCurrentIndex(4);
        QVERIFY(w.Memo_Ayuda->toPlainText().contains("Los Paneles se persnoalizan"));
        w.Paginas->setCurrentIndex(6);
        const QString alarma = w.Memo_Ayuda->toPlainText();
        QVERIFY(alarma.startsWith(
            "ALARMA: \n\nLa alarma esta asociada a la entrada 16 de la Macro Dravik."
            "\n\nSi se pasa a ON la entrada  16 la alarma reproducira el archivo MP3 "
            "asociado.\n\nPara activar el envio de mails se deben habilitar y "
            "configurar los datos de servidor saliente SMTP.\n\n"));
        // Then how the password is protected, and the retries.
        for (const char *choice : {"Certificado CA", "SMTPS", "Enviar sin cifrar", "reintenta"})
            QVERIFY2(alarma.contains(QLatin1String(choice)), choice);
        // The help box cannot be edited and always shows its vertical scroll bar.
        QVERIFY(w.Memo_Ayuda->isReadOnly());
        QCOMPARE(w.Memo_Ayuda->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void fileDialogsChooseBackgroundIconsAndSound() {
        BoxRecorder boxes;
        Rig r;
        // Only icon 1 is on, so only its pictures react to a double-click.
        TFConfig &w = r.open("[Iconos]\nIco1=Si\n");

        // Background: cancel changes nothing; a choice is taken and shown.
        w.Hoja_Fondo->Boton_BuscaImagen->click();
        QCOMPARE(r.dialogs.size(), 1);
        QCOMPARE(r.dialogs[0].title, QString("Imagen Principal de Fondo"));
        // Filters are written as "description|patterns" pairs; the form the dialog receives is
        // checked at the end of this test.
        QCOMPARE(r.dialogs[0].filter,
                 QString("All (*.png;*.jpg;*.jpeg)|*.png;*.gif;*.jpg;*.jpeg|Portable Network "
                         "Graphics (*.png)|*.png|JPEG Image File (*.jpg)|*.jpg|JPEG Image File "
                         "(*.jpeg)|*.jpeg"));
        QCOMPARE(r.dialogs[0].initialDir, r.dir.file("img"));
        QVERIFY(r.dialogs[0].picturePreview);
        QCOMPARE(w.state().BackgroundPath, r.dir.file("img/noimage.jpg"));
        r.choices << r.dir.file("img/inicio.jpg");
        w.Hoja_Fondo->Boton_BuscaImagen->click();
        QCOMPARE(w.state().BackgroundPath, r.dir.file("img/inicio.jpg"));
        QCOMPARE(w.Hoja_Fondo->Texto_Path_Imagen->text(), r.dir.file("img/inicio.jpg"));

        // Icons: a disabled picture does not react; a file that is no picture is not taken.
        emit w.Hoja_Iconos->Imagen_Off[1]->doubleClicked();
        w.Hoja_Iconos->ImagenDblClick(2, false);
        QCOMPARE(r.dialogs.size(), 2);
        // An MP3 copied under a .png name: a file that exists but is no picture.
        QFile::copy(r.dir.file("alarm/Alarma.mp3"), r.dir.file("img/falsa.png"));
        // Two answers are queued: the first is refused with a "Cannot open file" box and leaves
        // the path unchanged, the second is taken by the next double-click.
        r.choices << r.dir.file("img/falsa.png") << r.dir.file("img/Luz_Roja.png");
        emit w.Hoja_Iconos->Imagen_On[0]->doubleClicked();
        QCOMPARE(r.dialogs.last().title, QString("Seleccione Imagen para Icono"));
        QVERIFY(r.dialogs.last().filter.startsWith("All (*.png;*.gif;*.jpg;*.jpeg)|"));
        QVERIFY(r.dialogs.last().filter.contains("|CompuServe GIF Image (*.gif)|*.gif|"));
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.lastText().startsWith("Cannot open file"));
        QCOMPARE(w.state().Icons[0].OnPath, r.dir.file("img/noimage.png"));
        emit w.Hoja_Iconos->Imagen_On[0]->doubleClicked();
        QCOMPARE(w.state().Icons[0].OnPath, r.dir.file("img/Luz_Roja.png"));

        // Alarm sound: from the button and from a double-click on the path.
        w.Hoja_Alarma->CheckAlarma1->click();
        r.choices << "/sonidos/sirena.mp3";
        w.Hoja_Alarma->Boton_BuscaAlarma1->click();
        QCOMPARE(r.dialogs.last().title, QString("Alarma Sonora"));
        QCOMPARE(r.dialogs.last().filter, QString("Archivo Sonido MP3|*.mp3"));
        // Sounds are chosen with no start folder and no picture preview.
        QCOMPARE(r.dialogs.last().initialDir, QString());
        QVERIFY(!r.dialogs.last().picturePreview);
        QCOMPARE(w.state().AlarmSoundPath, QString("/sonidos/sirena.mp3"));
        QCOMPARE(w.Hoja_Alarma->Texto_Alarma1->text(), QString("/sonidos/sirena.mp3"));
        const int before = r.dialogs.size();
        // A double-click on the path field opens the chooser as well; with the queue empty it is a
        // cancel, so the path stays.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Hoja_Alarma->Texto_Alarma1, &dbl);
        QCOMPARE(r.dialogs.size(), before + 1);

        w.Btn_GuardarClick();
        QCOMPARE(r.read("ImagenFondo", "Imagen"), r.dir.file("img/inicio.jpg"));
        QCOMPARE(r.read("Iconos", "On1"), r.dir.file("img/Luz_Roja.png"));
        QCOMPARE(r.read("Alarmas", "Alarma1MP3"), QString("/sonidos/sirena.mp3"));

        // The dialog's own filter form.
        QCOMPARE(FileDialogs::nameFilters("All (*.png;*.jpg)|*.png;*.gif;*.jpg|Sonido|*.mp3"),
                 QStringList({"All (*.png;*.jpg) (*.png *.gif *.jpg)", "Sonido (*.mp3)"}));
    }

    void aTypedBackgroundPathIsSavedButNotPreviewed() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open();
        w.Hoja_Fondo->Texto_Path_Imagen->setText(r.dir.file("img/inicio.jpg"));
        w.Btn_GuardarClick();
        QCOMPARE(r.read("ImagenFondo", "Imagen"), r.dir.file("img/inicio.jpg"));
        QCOMPARE(r.applied.last().BackgroundPath, r.dir.file("img/inicio.jpg"));
        // A typed path is saved and handed over, but state()'s background path changes only
        // through the chooser, so it keeps the default.
        QCOMPARE(w.state().BackgroundPath, r.dir.file("img/noimage.jpg"));
    }

    void theLayoutPageShowsWhatTheFlagsSay() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open("[Iconos]\nIco1=Si\nIco2=si\nIco3=No\n[Paneles]\nPanel4=Si\n"
                             "[Pantalla]\nIcono3X=5\nIcono3Y=7\n");
        PagePantalla *page = w.Hoja_Pantalla;
        // A stored position is shown as it stands; (5,7) is not moved into a default place.
        QCOMPARE(page->Icono[2]->pos(), QPoint(5, 7)); // shown as stored
        QCOMPARE(page->Panel[3]->pos(), QPoint(600, 200));
        // The icon and panel flags are applied to the layout page when it becomes the current
        // page.
        w.Paginas->setCurrentIndex(5);
        QVERIFY(!page->Icono[0]->isHidden() && page->Icono[0]->isEnabled());
        // "si" is not "No", so icon 2 is shown, yet it is not "Si" either, so its box on the icons
        // page stays unchecked.
        QVERIFY(!page->Icono[1]->isHidden()); // only "No" hides
        QVERIFY(!w.Hoja_Iconos->Habilita_Imagen[1]->isChecked());
        QVERIFY(page->Icono[2]->isHidden() && !page->Icono[2]->isEnabled());
        QVERIFY(!page->Panel[3]->isHidden());
        // Panel 1 has no key, so it takes the default "No" and is hidden.
        QVERIFY(page->Panel[0]->isHidden());
        QCOMPARE(page->Icono[0]->toolTip(),
                 QString("Icono 1 - Arrastrar y Soltar donde corresponda"));
        QCOMPARE(page->Panel[3]->toolTip(),
                 QString("Panel 4 - Arrastrar y Soltar donde corresponda"));
        QCOMPARE(page->Icono[0]->size(), QSize(64, 64));
        QCOMPARE(page->Panel[3]->size(), QSize(150, 30));
        QCOMPARE(page->Fondo2->geometry(), QRect(0, 0, 700, 530));

        // The flags follow the boxes of the other pages.
        w.Hoja_Iconos->Habilita_Imagen[0]->click();
        w.Hoja_Paneles->Habilita_Panel[0]->click();
        // Leaving and re-entering the layout page applies the flags the clicks on the other pages
        // just changed.
        w.Paginas->setCurrentIndex(4);
        w.Paginas->setCurrentIndex(5);
        QVERIFY(page->Icono[0]->isHidden());
        QVERIFY(!page->Panel[0]->isHidden());
        QCOMPARE(boxes.count(), 0);

        // A background that has gone since: reported, the rest still shows.
        QFile::remove(r.dir.file("img/noimage.jpg"));
        w.Hoja_Iconos->Habilita_Imagen[0]->click();
        w.Paginas->setCurrentIndex(4);
        w.Paginas->setCurrentIndex(5);
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.lastText().contains("noimage.jpg"));
        QVERIFY(!page->Icono[0]->isHidden());
    }

    void draggingWithTheMouse() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open("[Iconos]\nIco1=Si\nIco2=Si\nIco8=Si\n");
        // Real mouse events need a shown window mapped on screen.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Paginas->setCurrentIndex(5);
        PagePantalla *page = w.Hoja_Pantalla;
        QWindow *window = w.windowHandle();
        // Turns a point inside a control into window coordinates, where QTest delivers the events.
        auto at = [&](QWidget *control, QPoint local) { return control->mapTo(&w, local); };

        // Icon 8 from its default left 640: the first move clamps it to 625 and
        // ends the drag; the clamped place is the one recorded.
        QLabel *icon8 = page->Icono[7];
        // Pressed at (20,20) inside icon 8 at (640,50), a move to (10,25) goes ten pixels left to
        // 630, past the limit, so the icon is placed at 625 with its top still 50 and the drag
        // ends.
        QTest::mousePress(window, Qt::LeftButton, {}, at(icon8, {20, 20}));
        QTest::mouseMove(window, at(icon8, {10, 25}));
        QCOMPARE(icon8->pos(), QPoint(625, 50));
        QVERIFY(!w.Hoja_Pantalla->drag().Dragging);
        QCOMPARE(w.state().Icons[7].Left, 625);
        // Once the drag has ended, further moves leave the icon where it is.
        QTest::mouseMove(window, at(icon8, {0, 40}));
        QCOMPARE(icon8->pos(), QPoint(625, 50)); // the drag is over
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(icon8, {0, 40}));
        QCOMPARE(w.state().Icons[7].Left, 625);

        // A drag released over another control: the pressed control keeps the
        // mouse and records its own place.
        QLabel *icon1 = page->Icono[0];
        QLabel *icon2 = page->Icono[1];
        // Icon 1 starts at (80,50); moving from (32,32) to (52,42) inside it shifts it by (20,10)
        // to (100,60).
        QTest::mousePress(window, Qt::LeftButton, {}, at(icon1, {32, 32}));
        QTest::mouseMove(window, at(icon1, {52, 42}));
        QCOMPARE(icon1->pos(), QPoint(100, 60));
        const QPoint overIcon2 = at(icon2, {30, 30});
        // Over icon 2 at (160,50), point (30,30) is (190,80) in page terms, (78,-2) from the press
        // at (112,82), so icon 1 ends at (158,48) while icon 2 keeps (160,50).
        QTest::mouseMove(window, overIcon2);
        QTest::mouseRelease(window, Qt::LeftButton, {}, overIcon2);
        QCOMPARE(w.state().Icons[1].Left, 160);
        QCOMPARE(w.state().Icons[1].Top, 50);
        QCOMPARE(QPoint(w.state().Icons[0].Left, w.state().Icons[0].Top), icon1->pos());
        QCOMPARE(icon1->pos(), QPoint(158, 48));
        QVERIFY(!w.Hoja_Pantalla->drag().Dragging);

        // The save writes the dragged places, the clamped 625 included, and hands them over.
        w.Btn_GuardarClick();
        QCOMPARE(r.read("Pantalla", "Icono1X"), QString("158"));
        QCOMPARE(r.read("Pantalla", "Icono1Y"), QString("48"));
        QCOMPARE(r.read("Pantalla", "Icono8X"), QString("625"));
        QCOMPARE(r.applied.last().Icons[7].Left, 625);
        QCOMPARE(boxes.countText(kSaved), 1);
    }

    void theSecondSaveReusesTheFirstPeriod() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open("[Comunicacion]\nDB=Si\nRecordTime=3\n");
        QComboBox *period = w.Hoja_Comunicacion->Selecciona_Tiempo;
        // RecordTime=3 shows as "5 Min.".
        QCOMPARE(period->currentText(), QString("5 Min."));
        // Emptied before the first save: the period read at open, in seconds.
        period->setEditText(QString());
        w.Btn_GuardarClick();
        // With the period emptied, the hand-over uses the 300 seconds read at open, while the file
        // gets -1.
        QCOMPARE(r.applied.last().RecordSeconds, 300);
        QCOMPARE(r.read("Comunicacion", "RecordTime"), QString("-1"));

        // Entry 1 is the 30-second period.
        period->setCurrentIndex(1);
        w.Btn_GuardarClick();
        QCOMPARE(r.applied.last().RecordSeconds, 30);
        // A typed text that matches no entry keeps logging on at the 30 seconds of the save
        // before, and the file again gets -1.
        period->setEditText("45 Seg.");
        w.Btn_GuardarClick();
        QVERIFY(r.applied.last().loggingOn());
        QCOMPARE(r.applied.last().RecordSeconds, 30);
        QCOMPARE(r.read("Comunicacion", "RecordTime"), QString("-1"));
        // Typing an entry's own text chooses that entry.
        period->setEditText("1 Hora");
        w.Btn_GuardarClick();
        QCOMPARE(r.read("Comunicacion", "RecordTime"), QString("6"));
        QCOMPARE(boxes.countText(kSaved), 4);
    }

    void alarmBoxAndTestDriveThePlayer() {
        BoxRecorder boxes;
        Rig r;
        AlarmPlayer player;
        TFConfig &w = r.open("[Alarmas]\nAlarma1=1\n", &player);
        PageAlarma *al = w.Hoja_Alarma;
        // A stored 1 enables the player with the default sound at open, but opens no sound yet.
        QVERIFY(player.isEnabled());
        QCOMPARE(player.fileName(), r.dir.file("alarm/Alarma.mp3"));
        QVERIFY(!player.isOpen()); // a file name alone changes no sound

        QCOMPARE(al->Boton_TestAlarma1->text(), QString("Probar Alarma"));
        QCOMPARE(al->Boton_TestAlarma1->toolTip(), QString("Probar Alarma 1"));
        // The test button plays the sound and changes its caption to the stop text; a second click
        // stops and restores it.
        al->Boton_TestAlarma1->click();
        QCOMPARE(boxes.count(), 0);
        QVERIFY(player.isOpen());
        QVERIFY(player.isPlaying());
        QCOMPARE(al->Boton_TestAlarma1->text(), QString("Detener Alarma!"));
        al->Boton_TestAlarma1->click();
        QVERIFY(!player.isPlaying());
        QCOMPARE(al->Boton_TestAlarma1->text(), QString("Probar Alarma"));

        // A file that cannot be opened: the standard box, the caption stays.
        r.choices << r.dir.file("no-such.mp3");
        al->Boton_BuscaAlarma1->click();
        al->Boton_TestAlarma1->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].title, AppInfo::title());
        QCOMPARE(al->Boton_TestAlarma1->text(), QString("Probar Alarma"));
        QVERIFY(!player.isOpen());

        // Clearing the alarm box disables the player and the test button, but the player keeps the
        // chosen file name.
        al->CheckAlarma1->click();
        QVERIFY(!player.isEnabled());
        QCOMPARE(player.fileName(), r.dir.file("no-such.mp3"));
        QVERIFY(!al->Boton_TestAlarma1->isEnabled());
        QCOMPARE(w.state().AlarmEnabled, 0);
    }

    void testSendGoesOutWithTheFieldsAsTheyStand() {
        BoxRecorder boxes;
        // The sink accepts a login only with this user and password.
        SmtpSink sink({"--auth", "operador:s3creta"});
        Rig r;
        TFConfig &w = r.open("[Alarmas]\nHabilitaMail1=1\nHabilitaMail2=1\n");
        PageAlarma *al = w.Hoja_Alarma;
        al->texto_smtp->setText("127.0.0.1");
        al->texto_puerto->setText(sink.portText());
        al->texto_email->setText("planta@example.com");
        al->texto_usuario->setText("operador");
        al->texto_clave->setText("s3creta");
        al->texto_destino->setText("uno@example.com, dos@example.com");
        al->texto_asunto[1]->setText("Prueba 2");
        al->texto_mensaje[1]->setText("Cuerpo de prueba");

        // This server offers no encryption: the test stops before the
        // password and says so at once, naming the choice that lets it go.
        boxes.answerNext(Answer::Yes);
        al->boton_envio[1]->click();
        // The send runs without blocking the test; it waits up to ten seconds for it to end.
        QVERIFY(QTest::qWaitFor([&] { return !al->sending(2); }, 10000));
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.boxes()[1].kind, Kind::Error);
        QCOMPARE(boxes.boxes()[1].buttons, MessageBoxes::Buttons::Yes);
        QVERIFY2(boxes.lastText().startsWith(
                     "El servidor de correo no ofrece una conexión cifrada (STARTTLS)"),
                 qPrintable(boxes.lastText()));
        QVERIFY(boxes.lastText().contains("\"Enviar sin cifrar\""));
        sink.readNow(200);
        // The refusal comes before the login: neither a password nor a message reached the sink.
        QCOMPARE(sink.events("auth").size(), 0);
        QCOMPARE(sink.events("message").size(), 0);
        // Allowing an unencrypted connection lets the next sends go on.
        al->check_sin_cifrar->click();
        boxes.clear();

        // Answered No: nothing is sent and no box follows.
        boxes.answerNext(Answer::No);
        // Answered No: only the question box, and no send starts.
        al->boton_envio[1]->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].kind, Kind::Warning);
        QCOMPARE(boxes.boxes()[0].buttons, MessageBoxes::Buttons::YesNo);
        QCOMPARE(boxes.lastText(), PageAlarma::testQuestion());
        QVERIFY(!al->sending(2));

        boxes.answerNext(Answer::Yes);
        al->boton_envio[1]->click();
        // Answered Yes: the send is under way at once, with its button disabled and the sending
        // label shown until it ends.
        QVERIFY(al->sending(2));
        QVERIFY(!al->boton_envio[1]->isEnabled());
        QVERIFY(!al->Etiqueta_Enviando[1]->isHidden());
        QVERIFY(QTest::qWaitFor([&] { return !al->sending(2); }, 10000));
        // Three boxes: the No question, the Yes question and the result.
        QCOMPARE(boxes.count(), 3);
        QCOMPARE(boxes.boxes()[2].kind, Kind::Plain);
        QCOMPARE(boxes.boxes()[2].buttons, MessageBoxes::Buttons::Ok);
        QCOMPARE(boxes.lastText(), QString("El Mensaje 2 se envió correctamente"));
        QVERIFY(al->boton_envio[1]->isEnabled());
        QVERIFY(al->Etiqueta_Enviando[1]->isHidden());
        QVERIFY(sink.waitFor("message", 1));
        const QJsonObject m = sink.events("message").first();
        QCOMPARE(m.value("subject").toString(), QString("Prueba 2"));
        // The comma-separated destination field gives two recipients; the login used the typed
        // user.
        QCOMPARE(m.value("rcpt_tos").toArray().size(), 2);
        QCOMPARE(m.value("auth").toString(), QString("operador"));

        // A port that is not a whole number fails before the question.
        boxes.clear();
        // A port that is not a whole number is reported before the question, so only one box
        // appears.
        al->texto_puerto->setText("25a");
        al->boton_envio[0]->click();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.boxes()[0].title, AppInfo::title());
        QCOMPARE(boxes.lastText(), QString("'25a' is not a valid integer value"));

        // With its box cleared the button does nothing.
        al->check_envio[0]->click();
        al->boton_envioClick(1);
        QCOMPARE(boxes.count(), 1);

        // The connection's protection is saved, handed over and read back;
        // the CA file is picked with a dialog.
        r.choices << "/etc/korvane/ca-correo.pem";
        al->boton_ca->click();
        QCOMPARE(r.dialogs.last().title, QString("Certificado CA"));
        QCOMPARE(al->texto_ca->text(), QString("/etc/korvane/ca-correo.pem"));
        al->check_smtps->click();
        w.Btn_GuardarClick();
        QCOMPARE(boxes.lastText(), kSaved);
        QCOMPARE(r.read("Alarmas", "SMTPS"), QString("1"));
        QCOMPARE(r.read("Alarmas", "SinCifrar"), QString("1"));
        QCOMPARE(r.read("Alarmas", "CA"), QString("/etc/korvane/ca-correo.pem"));
        QCOMPARE(r.applied.last().SmtpImplicitTls, 1);
        QCOMPARE(r.applied.last().SmtpAllowClear, 1);
        QCOMPARE(r.applied.last().SmtpCaFile, QString("/etc/korvane/ca-correo.pem"));
        // A new window over the same folder reads the saved protection settings back.
        PageAlarma *again = r.open().Hoja_Alarma;
        QVERIFY(again->check_smtps->isChecked() && again->check_sin_cifrar->isChecked());
        QCOMPARE(again->texto_ca->text(), QString("/etc/korvane/ca-correo.pem"));
    }

    void aSlowTestSendKeepsTheWindowRunning() {
        BoxRecorder boxes;
        // The sink accepts the connection and then never answers.
        SmtpSink sink({"--hang"});
        Rig r;
        TFConfig &w = r.open("[Alarmas]\nHabilitaMail1=1\nServerSMTP=127.0.0.1\nEmail=a@b.c\n"
                             "EmailDestino=d@e.f\nUsuarioMail=\nPuertoSMTP=" +
                             sink.portText().toUtf8() + "\n");
        PageAlarma *al = w.Hoja_Alarma;
        // Short time limits make the hanging send fail within seconds.
        al->setSmtpTimeouts({1000, 1500});
        int ticks = 0;
        // The timer stands for the window's other work, counted while the send is under way.
        QTimer station;
        station.setInterval(50);
        QObject::connect(&station, &QTimer::timeout, [&] { ++ticks; });
        station.start();

        al->boton_envio[0]->click();
        QVERIFY(al->sending(1));
        QVERIFY(!al->Etiqueta_Enviando[0]->isHidden());
        QVERIFY(sink.waitFor("connect", 1));
        const int ticksWhileSending = ticks;
        QVERIFY(QTest::qWaitFor([&] { return !al->sending(1); }, 10000));
        // At least five 50-millisecond ticks after the connection means the event loop ran for 250
        // ms or more while the send waited.
        QVERIFY2(ticks - ticksWhileSending >= 5, qPrintable(QString::number(ticks)));
        // Two boxes: the confirmation question and the error for the failed send.
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.boxes()[1].kind, Kind::Error);
        QCOMPARE(boxes.boxes()[1].buttons, MessageBoxes::Buttons::Yes);
        QCOMPARE(boxes.lastText(), QString("Se produjo un error en el envio de mensajes por "
                                           "e-mail, revise configuracion"));
        QVERIFY(al->boton_envio[0]->isEnabled());
    }

    void theHelpPageShowsEveryPage() {
        const QString page = TestSupport::bundleDir() + "/hlp/configuracion.html";
        const QString html = QString::fromUtf8(readFile(page));
        QVERIFY(!html.isEmpty());
        static const QRegularExpression image(QStringLiteral("src=\"([^\"]+)\""));
        QStringList pictures;
        // Each src path, resolved against the folder of the help page, must name an existing file.
        for (const auto &m : image.globalMatch(html)) {
            pictures << m.captured(1);
            QVERIFY2(QFile::exists(QFileInfo(page).dir().filePath(m.captured(1))),
                     qPrintable(m.captured(1)));
        }
        // Pictures of all eight editor pages appear in the help page.
        for (int n = 1; n <= 8; ++n)
            QVERIFY(pictures.contains(QString("editor/editor-%1.png").arg(n)));
    }

    // The eighth page: read, checked, saved after the editor's other keys and handed
    // over; its test runs away from the window against a real broker.
    void thePlantPageSavesAndProbes() {
        BoxRecorder boxes;
        TestSupport::MqttBroker broker({QStringLiteral("norte"), QStringLiteral("clave-1"), false});
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        Rig r;
        // Plant off, with a user and a password the broker does not accept.
        TFConfig &w = r.open("[Planta]\nHabilitado=0\nServidor=127.0.0.1\nPuerto=" +
                             QByteArray::number(broker.port()) +
                             "\nEstacion=linea/#\nUsuario=norte\nClave=mala\nPrefijo=fabrica\n");
        PagePlanta &p = *w.Hoja_Planta;
        QVERIFY(!p.Check_Planta->isChecked());
        QCOMPARE(p.Texto_Servidor->text(), QString("127.0.0.1"));
        // A name that cannot be a topic level is shown as it stands, not
        // blanked into the host's name.
        QCOMPARE(p.Texto_Estacion->text(), QString("linea/#"));
        QCOMPARE(p.Texto_Prefijo->text(), QString("fabrica"));
        QCOMPARE(p.Texto_Clave->echoMode(), QLineEdit::Password);
        // The CA field stays disabled until TLS is chosen.
        QVERIFY(!p.Texto_CA->isEnabled());
        w.Paginas->setCurrentIndex(7);
        QVERIFY(w.Memo_Ayuda->toPlainText().startsWith("PLANTA: \n\n"));

        // A user and password without TLS: the test says so at once and never
        // reaches the broker, until the operator chooses to send them in clear.
        p.setProbeTimeoutMs(5000);
        // The station name is checked before any connection, so the test ends at once with the
        // reason on its line.
        p.Boton_Probar->click();
        QVERIFY(!p.probing());
        QCOMPARE(p.Etiqueta_Prueba->text(),
                 QString("El nombre de la estacion solo admite letras, digitos, - y _"));
        p.Texto_Estacion->clear();
        QVERIFY(!p.Check_SinCifrar->isChecked());
        // Without TLS, a user and password stop the test at once with the clear-text warning.
        p.Boton_Probar->click();
        QVERIFY(!p.probing());
        QCOMPARE(p.Etiqueta_Prueba->text(), PlantSettings::credentialsInClearText());
        p.Check_SinCifrar->click();

        // The test: the window goes on while it runs, the result is a line of
        // text, never a box.
        p.Boton_Probar->click();
        // The test runs in the background: it is under way and its button disabled until the
        // result comes.
        QVERIFY(p.probing());
        QVERIFY(!p.Boton_Probar->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!p.probing(), 10000);
        QTRY_COMPARE(p.Etiqueta_Prueba->text(),
                     QString("El servidor rechazo el usuario o la clave"));
        p.Texto_Clave->setText("clave-1");
        p.Boton_Probar->click();
        // With the right password the broker accepts and the line reports success; the button is
        // usable again.
        QTRY_VERIFY_WITH_TIMEOUT(p.Etiqueta_Prueba->text().startsWith("Conexion correcta"), 10000);
        QVERIFY(p.Boton_Probar->isEnabled());
        // No box was raised through the whole test sequence.
        QCOMPARE(boxes.count(), 0);

        // A station name with a blank refuses the whole save.
        p.Check_Planta->click();
        p.Texto_Estacion->setText("linea 3");
        w.Btn_GuardarClick();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.lastText(),
                 QString("El nombre de la estacion solo admite letras, digitos, - y _"));
        // A refused save writes nothing and hands nothing over.
        QCOMPARE(r.read("Planta", "Habilitado"), QString("0"));
        QVERIFY(r.applied.isEmpty());

        p.Texto_Estacion->setText("linea_3");
        p.Texto_Puerto->setText("");
        p.Check_TLS->click();
        QVERIFY(p.Texto_CA->isEnabled());
        // Choosing TLS enables the CA field and disables the clear-text choice.
        QVERIFY(!p.Check_SinCifrar->isEnabled()); // nothing to allow with TLS
        p.Texto_CA->setText("/etc/ssl/planta.crt");
        w.Btn_GuardarClick();
        QCOMPARE(boxes.lastText(), kSaved);
        // Keys already in the file stay where they were, the new ones follow.
        const QStringList lines = keyLines(readFile(r.ini()));
        // The 156 editor keys plus the eleven plant keys.
        QCOMPARE(lines.size(), 156 + 11);
        // The seven keys read from the file stay in their place and TLS, SinCifrar, CA and Formato
        // follow; SinCifrar keeps its 1 although its box is disabled.
        QCOMPARE(lines.filter(QRegularExpression("^Planta/")),
                 QStringList({"Planta/Habilitado=1", "Planta/Servidor=127.0.0.1",
                              "Planta/Puerto=", "Planta/Estacion=linea_3", "Planta/Usuario=norte",
                              "Planta/Clave=clave-1", "Planta/Prefijo=fabrica", "Planta/TLS=1",
                              "Planta/SinCifrar=1", "Planta/CA=/etc/ssl/planta.crt",
                              "Planta/Formato=0"}));
        QCOMPARE(r.applied.size(), 1);
        const PlantSettings &handed = r.applied.last().Plant;
        QVERIFY(handed.Habilitado && handed.TLS);
        // With TLS on and the port empty, the handed-over port is 8883.
        QCOMPARE(handed.port(), 8883);
        QCOMPARE(handed.station(), QString("linea_3"));

        // A password with blanks or quotes at its ends reads back as typed.
        for (const QString &clave : {QStringLiteral(" clave-1"), QStringLiteral("\"clave-1\"")}) {
            p.Texto_Clave->setText(clave);
            w.Btn_GuardarClick();
            QCOMPARE(boxes.lastText(), kSaved);
            QCOMPARE(r.read("Planta", "Clave"), clave);
        }
    }

    void closingNeverSaves() {
        BoxRecorder boxes;
        Rig r;
        TFConfig &w = r.open("[Comunicacion]\nPuertoCom=1\n");
        w.show();
        // A change that a save would write.
        w.Hoja_Comunicacion->Config_Puerto->setCurrentIndex(5);
        // Closing hides the window without a save, a hand-over or a question.
        w.Btn_Cancela->click();
        QVERIFY(!w.isVisible());
        QCOMPARE(readFile(r.ini()), QByteArray("[Comunicacion]\nPuertoCom=1\n"));
        QVERIFY(r.applied.isEmpty());
        QCOMPARE(boxes.count(), 0);
    }
};

// Qt Test's main creates the application and runs every slot; each one that builds a Rig gets its
// own temporary folder.
QTEST_MAIN(TstConfigEditor)
#include "tst_config_editor.moc"
