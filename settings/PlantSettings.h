#pragma once

#include <QString>

// Section [Planta] of Config.ini: the link that publishes the live image and
// the log to an MQTT broker. Off unless Habilitado is exactly 1. Its keys are
// read and written with the others (SettingsTable.cpp): a prefix that would
// not make a clean topic reads as its default, a port out of 1..65535 as 0, a
// station name as stored, usable or not.
struct PlantSettings {
    bool Habilitado = false;
    QString Servidor;
    int Puerto = 0; // 0: the default port, 1883 or 8883 with TLS
    QString Estacion;
    QString Usuario;
    QString Clave;
    bool TLS = false;
    // The operator's explicit choice that the user and password may go
    // without TLS; without it they never leave in clear.
    bool SinCifrar = false;
    QString CA;
    QString Prefijo = defaultPrefix();
    int Formato = 0; // 0 today's topics, 1 Sparkplug B, 2 both

    static QString defaultPrefix() { return QStringLiteral("korvane"); }

    int port() const { return Puerto > 0 ? Puerto : (TLS ? 8883 : 1883); }
    // The station name as it goes into the topics: the stored one, or the
    // host name when none is stored.
    QString station() const;

    // A topic level of letters, digits, '-' and '_' only: no wildcard and no
    // separator can reach a topic through it.
    static bool validStation(const QString &name);
    // The host name with every other character turned into '_'.
    static QString hostStation();
    // Levels of letters, digits, '-' and '_' separated by single '/'.
    static bool validPrefix(const QString &prefix);

    // A user or password set, TLS off and no choice to send them in clear.
    bool credentialsInClear() const;
    static QString credentialsInClearText();
    // Null when the link may connect with these settings, else why not, in
    // Spanish: a station name it cannot use, or credentials in clear. The
    // link then stays down with this reason until the settings are mended.
    QString unusableReason() const;

    // Null when the settings can be saved, else the reason in Spanish.
    QString invalidReason() const;

    bool operator==(const PlantSettings &) const = default;
};
