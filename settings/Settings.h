#pragma once

#include "settings/ConfigFile.h"
#include "settings/PlantSettings.h"

#include <QList>
#include <QString>
#include <array>

// Every setting of Config.ini in one record. Its keys, their defaults and
// when a save applies them are listed once, in SettingsTable.cpp; reading,
// writing and applying go through that list. The program holds two values
// of it: RuntimeSettings, the running copy read at start-up, and
// EditorState, the configuration editor's working copy.
//
// Arrays are indexed from 0 for button/icon/panel 1. Flags stay as the text
// stored ("Si" means on, compared with case); the alarm, the notices and
// ConectarAlIniciar are on exactly when their number is 1.
struct Settings {
    // The sections of Config.ini, in the file's order.
    enum class Section {
        Comunicacion,
        BotonesMenu,
        ImagenFondo,
        Iconos,
        Paneles,
        Pantalla,
        Alarmas,
        Planta
    };
    // Whose defaults a key that is missing takes: the main window's, or the
    // editor's (placeholder pictures instead of the installed ones).
    enum class Reader { Station, Editor };

    QString ConfigPath;

    int PortIndex = 0;
    int BaudIndex = 7;
    int DataBitsIndex = 2;
    int StopBitsIndex = 1;
    int ParityIndex = 0;
    int FlowControlIndex = 0;
    QString DbEnabled = QStringLiteral("No");
    // Comunicacion/RecordTime as stored; while logging is on the running
    // copy holds the period in seconds instead (recordSecondsFor).
    int RecordSeconds = 0;
    int ConnectAtStart = 0;

    struct Button {
        QString Enabled;
        QString Text;
    };
    std::array<Button, 8> Buttons;

    QString BackgroundPath;

    struct Icon {
        QString Enabled;
        QString OffPath;
        QString OnPath;
        int Left = 0;
        int Top = 0;
    };
    std::array<Icon, 16> Icons;

    struct Panel {
        QString Enabled;
        int Decimals = 0;
        int A = 1;
        int B = 1;
        int C = 0;
        QString Unit;
        int Left = 0;
        int Top = 0;
    };
    std::array<Panel, 4> Panels;

    QString DbDir;
    QString DbFileName;
    int AlarmEnabled = 0;
    QString AlarmSoundPath;
    QString ExeDir;
    QString SmtpServer;
    QString MailFrom;
    QString SmtpPort = QStringLiteral("26");
    int ResendIndex = 0;
    QString SmtpUser;
    QString SmtpPassword = QStringLiteral("482915");
    QString MailTo;
    int Mail1Enabled = 0;
    QString Mail1Subject;
    QString Mail1Body;
    int Mail2Enabled = 0;
    QString Mail2Subject;
    QString Mail2Body;
    // Alarmas/SMTPS, SinCifrar (on exactly when 1) and CA: TLS from the first
    // byte, user and password allowed without encryption, the authority that
    // signs the mail server's certificate (empty: the system's).
    int SmtpImplicitTls = 0;
    int SmtpAllowClear = 0;
    QString SmtpCaFile;

    PlantSettings Plant;

    static bool isOn(const QString &flag) { return flag == QLatin1String("Si"); }
    bool loggingOn() const { return isOn(DbEnabled); }
    bool connectAtStart() const { return ConnectAtStart == 1; }
    QString databasePath() const { return DbDir + DbFileName; }

    // Reads every key in the file's order; a missing or malformed key takes
    // the reader's default, built from exeDir. Writes nothing.
    static Settings read(const ConfigFile &config, const QString &exeDir,
                         Reader reader = Reader::Station);

    // A background or alarm sound that does not exist falls back to the
    // installed file. No other path is tested.
    void applyPathFallbacks();

    // Every key with its value, in the file's order. A section the program
    // added later (Planta) is left out while neither this record nor the
    // one read from the file uses it, so that such a file keeps its keys as
    // they were.
    QList<ConfigFile::Entry> entries(const Settings &asRead) const;

    // The running copy takes from the settings a save has just written what
    // the save applies at once, in one section (in one of its items, 1..n,
    // when item is given): the keys that apply at once, and those that apply
    // while their item is on (an icon's pictures, a panel's scaling) or while
    // logging is on (the period), when it is. The line settings but the port
    // name, and ConectarAlIniciar, wait for the next start.
    void takeSaved(const Settings &saved, Section section, int item = 0);

    // Stored logging choice to seconds: 0..7 pick 10 s..2 h, a negative
    // value the first period, any other value is taken as seconds itself.
    static int recordSecondsFor(int storedChoice);
    static int recordIntervalMs(int seconds);
};

// The running program's copy, and the configuration editor's working copy.
using RuntimeSettings = Settings;
using EditorState = Settings;
