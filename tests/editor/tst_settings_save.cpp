// The settings record apart from any window: the 156 keys the save writes,
// the editor's defaults, and what the running program takes from a save.
#include "editor/SettingsSave.h"
#include "settings/ConfigFile.h"
#include "settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QtTest>

namespace {

// Section and key of every entry, in the file's order, built from the
// key tables rather than from the program's own names.
QStringList expectedKeys() {
    // Keys are built in file order, group by group: 9 communication keys, 16 button keys (8
    // pairs), 1 background, 48 icon keys (16 × 3), 24 panel keys (4 × 6), 32 icon positions and 8
    // panel positions, then 18 alarm keys. That is 9+16+1+48+24+32+8+18 = 156.
    QStringList k;
    for (const char *key : {"PuertoCom", "BaudRate", "DataBits", "StopBits", "Parity",
                            "FlowControl", "DB", "RecordTime", "ConectarAlIniciar"})
        k << QStringLiteral("Comunicacion/") + key;
    for (int n = 1; n <= 8; ++n)
        k << QStringLiteral("BotonesMenu/Boton%1").arg(n)
          << QStringLiteral("BotonesMenu/Txt%1").arg(n);
    k << "ImagenFondo/Imagen";
    for (int n = 1; n <= 16; ++n)
        k << QStringLiteral("Iconos/Ico%1").arg(n) << QStringLiteral("Iconos/Off%1").arg(n)
          << QStringLiteral("Iconos/On%1").arg(n);
    // The outer loop is the panel number, so all six keys of panel 1 (Panel1, Decimal1, A1, B1,
    // C1, Unidad1) come before any key of panel 2.
    for (int n = 1; n <= 4; ++n)
        for (const char *key : {"Panel", "Decimal", "A", "B", "C", "Unidad"})
            k << QStringLiteral("Paneles/%1%2").arg(QLatin1String(key)).arg(n);
    for (int n = 1; n <= 16; ++n)
        k << QStringLiteral("Pantalla/Icono%1X").arg(n)
          << QStringLiteral("Pantalla/Icono%1Y").arg(n);
    for (int n = 1; n <= 4; ++n)
        k << QStringLiteral("Pantalla/Panel%1X").arg(n)
          << QStringLiteral("Pantalla/Panel%1Y").arg(n);
    for (const char *key : {"Alarma1", "Alarma1MP3", "ServerSMTP", "Email", "PuertoSMTP", "ReEnvio",
                            "UsuarioMail", "ClaveMail", "EmailDestino", "HabilitaMail1", "Asunto1",
                            "Mensaje1", "HabilitaMail2", "Asunto2", "Mensaje2", "SMTPS",
                            "SinCifrar", "CA"})
        k << QStringLiteral("Alarmas/") + key;
    return k;
}

// Linear search on the section and key joined by a slash, the same form expectedKeys uses. An
// absent key returns a marker text rather than an empty string, so it cannot match an expected
// empty value.
QString valueOf(const QList<ConfigFile::Entry> &entries, const QString &sectionKey) {
    for (const ConfigFile::Entry &e : entries) {
        if (e.section + u'/' + e.key == sectionKey)
            return e.value;
    }
    return QStringLiteral("<missing>");
}

} // namespace

class TstSettingsSave : public QObject {
    Q_OBJECT

private slots:
    // A scattered sample of fields is set, some to out-of-range values such as -1. The test then
    // checks both the full key order and that each value is written back as text.
    void keysInTheFilesOrder() {
        Settings s;
        s.PortIndex = 3;
        s.FlowControlIndex = -1;
        s.DbEnabled = "si";
        s.RecordSeconds = -1;
        s.Buttons[2] = {"Si", "Agitador"};
        s.BackgroundPath = "/planta/fondo.jpg";
        s.Icons[4].Enabled = "No";
        s.Icons[4].OffPath = "/planta/off5.png";
        s.Panels[1] = {"No", 2, 16, 0, -5, QString::fromUtf8("°C"), 0, 0};
        s.Icons[15].Left = 625;
        s.Panels[3].Top = 475;
        s.AlarmEnabled = 1;
        s.AlarmSoundPath = "/planta/sirena.mp3";
        s.SmtpPort = "2525";
        s.ResendIndex = 4;
        s.Mail2Enabled = 1;
        s.Mail2Body = "Revise la planta";
        s.SmtpAllowClear = 1;
        s.SmtpCaFile = "/etc/korvane/ca-correo.pem";

        const QList<ConfigFile::Entry> entries = s.entries(Settings());
        QStringList keys;
        for (const ConfigFile::Entry &e : entries)
            keys << e.section + u'/' + e.key;
        // The count is compared first, so a missing or extra key shows as a plain number before
        // the long list comparison.
        QCOMPARE(keys.size(), 156);
        QCOMPARE(keys, expectedKeys());

        QCOMPARE(valueOf(entries, "Comunicacion/PuertoCom"), QString("3"));
        QCOMPARE(valueOf(entries, "Comunicacion/FlowControl"), QString("-1"));
        // The lowercase "si" is written exactly as stored, with no change of spelling.
        QCOMPARE(valueOf(entries, "Comunicacion/DB"), QString("si")); // kept as stored
        QCOMPARE(valueOf(entries, "Comunicacion/RecordTime"), QString("-1"));
        // ConnectAtStart was left unset and writes "0". Setting it and calling entries again
        // writes "1", so each call reads the fields as they are at that moment.
        QCOMPARE(valueOf(entries, "Comunicacion/ConectarAlIniciar"), QString("0"));
        s.ConnectAtStart = 1;
        QCOMPARE(valueOf(s.entries(Settings()), "Comunicacion/ConectarAlIniciar"), QString("1"));
        QCOMPARE(valueOf(entries, "BotonesMenu/Boton3"), QString("Si"));
        QCOMPARE(valueOf(entries, "BotonesMenu/Txt3"), QString("Agitador"));
        QCOMPARE(valueOf(entries, "ImagenFondo/Imagen"), QString("/planta/fondo.jpg"));
        QCOMPARE(valueOf(entries, "Iconos/Ico5"), QString("No"));
        QCOMPARE(valueOf(entries, "Iconos/Off5"), QString("/planta/off5.png"));
        QCOMPARE(valueOf(entries, "Paneles/Decimal2"), QString("2"));
        QCOMPARE(valueOf(entries, "Paneles/A2"), QString("16"));
        QCOMPARE(valueOf(entries, "Paneles/B2"), QString("0"));
        QCOMPARE(valueOf(entries, "Paneles/C2"), QString("-5"));
        QCOMPARE(valueOf(entries, "Paneles/Unidad2"), QString::fromUtf8("°C"));
        // Array indexes are one below the key numbers: Icons[15] is Icono16 and Panels[3] is
        // Panel4.
        QCOMPARE(valueOf(entries, "Pantalla/Icono16X"), QString("625"));
        QCOMPARE(valueOf(entries, "Pantalla/Panel4Y"), QString("475"));
        QCOMPARE(valueOf(entries, "Alarmas/Alarma1"), QString("1"));
        QCOMPARE(valueOf(entries, "Alarmas/Alarma1MP3"), QString("/planta/sirena.mp3"));
        QCOMPARE(valueOf(entries, "Alarmas/PuertoSMTP"), QString("2525"));
        QCOMPARE(valueOf(entries, "Alarmas/ReEnvio"), QString("4"));
        QCOMPARE(valueOf(entries, "Alarmas/HabilitaMail2"), QString("1"));
        QCOMPARE(valueOf(entries, "Alarmas/Mensaje2"), QString("Revise la planta"));
        // SMTPS was never set and writes "0", while SinCifrar reflects SmtpAllowClear = 1.
        QCOMPARE(valueOf(entries, "Alarmas/SMTPS"), QString("0"));
        QCOMPARE(valueOf(entries, "Alarmas/SinCifrar"), QString("1"));
        QCOMPARE(valueOf(entries, "Alarmas/CA"), QString("/etc/korvane/ca-correo.pem"));
    }

    void integerTexts() {
        // An empty text gives the error message with empty quotes.
        QCOMPARE(SettingsSave::invalidIntegerText(""), QString("'' is not a valid integer value"));
        // wholeNumber accepts leading zeros and a minus sign, and reads a "$" prefix as
        // hexadecimal ("$10" gives 16). A decimal point gives nullopt.
        QCOMPARE(SettingsSave::wholeNumber("00"), std::optional<int>(0));
        QCOMPARE(SettingsSave::wholeNumber("-12"), std::optional<int>(-12));
        QCOMPARE(SettingsSave::wholeNumber("$10"), std::optional<int>(16));
        QCOMPARE(SettingsSave::wholeNumber("1.5"), std::nullopt);
    }

    void periodKeepsThePreviousSecondsWithoutAChoice() {
        // A choice index maps to seconds: 0 gives 10, 3 gives 300 and 7 gives 7200. An index
        // outside 0 to 7, such as -1 or 8, returns the second argument, 99, unchanged.
        QCOMPARE(SettingsSave::periodSeconds(0, 99), 10);
        QCOMPARE(SettingsSave::periodSeconds(3, 99), 300);
        QCOMPARE(SettingsSave::periodSeconds(7, 99), 7200);
        QCOMPARE(SettingsSave::periodSeconds(-1, 99), 99);
        QCOMPARE(SettingsSave::periodSeconds(8, 99), 99);
    }

    // What the running copy takes from a save: the period only while logging
    // is on, an icon's pictures and a panel's scaling only while it is on,
    // the line settings but the port name not before the next start.
    void theRunningCopyTakesWhatASaveAppliesAtOnce() {
        Settings running;
        running.RecordSeconds = 300;
        running.Icons[0].OffPath = "/viejo/off1.png";
        running.Panels[0].A = 7;
        Settings saved;
        saved.PortIndex = 2;
        saved.BaudIndex = 0;
        saved.ConnectAtStart = 1;
        saved.RecordSeconds = 60;
        saved.Icons[0] = {"No", "/nuevo/off1.png", "/nuevo/on1.png", 33, 44};
        saved.Icons[1] = {"Si", "/nuevo/off2.png", "/nuevo/on2.png", 0, 0};
        saved.Panels[0] = {"si", 2, 5, 2, 1, "bar", 0, 0};
        // The int loop takes every section from 0 up to Planta in turn, so all of the section
        // rules run in one pass.
        for (int section = 0; section <= int(Settings::Section::Planta); ++section)
            running.takeSaved(saved, Settings::Section(section));
        QCOMPARE(running.PortIndex, 2);
        // PortIndex comes from the save. BaudIndex keeps the running copy's 7 instead of the saved
        // 0, and ConnectAtStart stays 0.
        QCOMPARE(running.BaudIndex, 7);
        QCOMPARE(running.ConnectAtStart, 0);
        QCOMPARE(running.RecordSeconds, 300);
        // Icon 1 is off in the save: its Enabled and Left are taken, but its off picture keeps the
        // old path. Icon 2 is on and takes its new pictures.
        QCOMPARE(running.Icons[0].Enabled, QString("No"));
        QCOMPARE(running.Icons[0].OffPath, QString("/viejo/off1.png"));
        QCOMPARE(running.Icons[0].Left, 33);
        QCOMPARE(running.Icons[1].OnPath, QString("/nuevo/on2.png"));
        // The panel's Enabled text "si" is copied, but A stays 7, so lowercase "si" does not count
        // as on for scaling here.
        QCOMPARE(running.Panels[0].Enabled, QString("si"));
        QCOMPARE(running.Panels[0].A, 7);
        saved.DbEnabled = "Si";
        running.takeSaved(saved, Settings::Section::Comunicacion);
        QCOMPARE(running.RecordSeconds, 60);
    }

    void readTakesTheEditorsDefaultsAndFallbacks() {
        TestSupport::ExeDir dir;
        // Each call reads Config.ini from the test directory with the editor's defaults, then
        // applies the path fallbacks.
        const auto read = [&] {
            Settings s = Settings::read(ConfigFile(dir.file("Config.ini")), dir.path(),
                                        Settings::Reader::Editor);
            s.applyPathFallbacks();
            return s;
        };
        // No config has been written yet, so every value comes from the editor's defaults. Icon 8
        // at 640 and panel 4 at 600 are the places the drag tests clamp at the first move.
        Settings s = read();
        QCOMPARE(s.StopBitsIndex, 1);
        QCOMPARE(s.BackgroundPath, dir.file("img/noimage.jpg"));
        QCOMPARE(s.Icons[4].OffPath, dir.file("img/noimage.png"));
        QCOMPARE(s.Buttons[2].Text, QString("Boton 3"));
        QCOMPARE(s.Icons[7].Left, 640);
        QCOMPARE(s.Icons[15].Top, 100);
        QCOMPARE(s.Panels[3].Left, 600);
        QCOMPARE(s.AlarmSoundPath, dir.file("alarm/Alarma.mp3"));
        QCOMPARE(s.SmtpPassword, QString("482915"));

        // The written config points to files that do not exist and gives one panel value in hex
        // and one that is not a number.
        dir.writeConfig("[ImagenFondo]\nImagen=/no/such/fondo.jpg\n[Paneles]\nA1=0x10\nB1=abc\n"
                        "[Alarmas]\nAlarma1MP3=/no/such.mp3\n");
        s = read();
        // A background path that does not exist falls back to img/inicio.jpg, not the noimage.jpg
        // used when the key is absent. The missing sound file falls back to the default alarm
        // file.
        QCOMPARE(s.BackgroundPath, dir.file("img/inicio.jpg"));
        QCOMPARE(s.AlarmSoundPath, dir.file("alarm/Alarma.mp3"));
        // "0x10" is read as 16, and the text "abc" leaves B at 1.
        QCOMPARE(s.Panels[0].A, 16);
        QCOMPARE(s.Panels[0].B, 1);
    }
};

QTEST_GUILESS_MAIN(TstSettingsSave)
#include "tst_settings_save.moc"
