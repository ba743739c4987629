#pragma once

#include "common/IntervalTimer.h"
#include "common/OperatorMessage.h"
#include "device/ComSerie.h"
#include "device/CommandOutput.h"
#include "device/PollCycle.h"
#include "display/DisplayCycle.h"
#include "plant/PlantWorker.h"
#include "settings/ConfigFile.h"
#include "settings/Settings.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class AlarmControl;
class AlarmPlayer;
class Notices;
class PeriodicLogger;
class PlantLink;
class TFDM;

// The station without its window: the serial port and the poll, the display
// pass, the logger, the alarm, the e-mail notices, the plant link and the
// command output, wired together, with the reconnection after a failed line.
// It says what the operator should see and hear through signals and
// returned values; the main window turns them into captions, pictures and
// boxes. Everything runs on the thread that made it.
class Station : public QObject, private DisplaySurface {
    Q_OBJECT
public:
    // Who asks for a command pulse.
    enum class Origin { Operator, Plant };

    explicit Station(TFDM &fdm, QObject *parent = nullptr);
    ~Station() override;

    // Start-up once the single copy is ensured: reads Config.ini beside the
    // executable, applies the serial line settings, arms the logger and
    // starts the plant link. Nothing here fails.
    void start(const QString &exeDir);
    // With Comunicacion/ConectarAlIniciar on: connects once the event loop
    // runs, and while the port cannot be opened keeps trying as after a
    // failed line, without telling anything.
    void connectAtStartIfAsked();
    // The alarm sound, opened at start-up: the failure's text, if any.
    std::optional<QString> openAlarm();

    // A save of the configuration editor: the running copy takes from the
    // saved settings what applies at once in one section (one item of it),
    // and the station follows: the port's name for the next connection and
    // the logging period, which icons are in use, the plant link.
    void apply(const Settings &saved, Settings::Section section, int item = 0);

    // The operator's Conectar. When the port does not open (or the settings
    // file cannot be written out), `refused` hears why before the port is
    // closed again; returns whether the station is connected.
    bool connectPort(const std::function<void(const QString &why)> &refused);
    // Stops the poll and the display pass and closes the port.
    void disconnectPort();
    void stopReconnecting();
    // The program ends: the port closes and the logger writes what waits;
    // what the operator must hear about rows that could not be kept.
    std::optional<OperatorMessage> close();

    bool connected() const { return Com_Serie.connected(); }
    // Snapshots are being stored: logging armed and the database taking them.
    bool saving() const;

    // The one entry for commands: pulses output 1..8 while connected.
    CommandOutput::Start pulse(int output, Origin origin);
    CommandOutput &commands() { return *m_commands; }

    // An icon in use is one the display pass draws. At start-up, each icon
    // the settings show comes into use in its off picture (iconPicture());
    // returns why the others, whose picture would not load, did not.
    QStringList useConfiguredIcons();
    bool iconInUse(int n) const { return m_iconInUse.at(n - 1); }
    void setIconInUse(int n, bool inUse) { m_iconInUse.at(n - 1) = inUse; }

    static QString failureText();

    ComSerie Com_Serie;
    // After the port itself failed (an adapter pulled out, a line closed),
    // tries to open it again every two seconds until it opens or the
    // operator takes over (Conectar, the editor, the close).
    IntervalTimer Reloj_Reconexion{QStringLiteral("Reloj_Reconexion"), 2000};

    RuntimeSettings &settings() { return m_settings; }
    const RuntimeSettings &settings() const { return m_settings; }
    ConfigFile &ConfigStore() { return *m_configStore; }
    TFDM &fdm() { return m_fdm; }
    PollCycle &poll() { return *m_poll; }
    DisplayCycle &display() { return *m_display; }
    PeriodicLogger &logger() { return *m_logger; }
    IntervalTimer &TimerDB();
    AlarmPlayer &PlayAlarma1() { return *m_player; }
    Notices &notices() { return *m_notices; }
    PlantLink &plant() { return *m_plant; }

signals:
    // Something for the operator, for a box once the handler that found it
    // has returned.
    void tell(const OperatorMessage &message);
    // Inside the port's open and close, before they return.
    void connectedChanged(bool connected);
    void savingChanged(bool saving);
    // The controller stopped answering, or answers again.
    void silenceChanged(bool silent);
    // Replies thrown away as noise since the connect (0: none).
    void noiseCountChanged(int count);
    // The port is being opened again after it failed, or no longer.
    void reconnectingChanged(bool reconnecting);
    // An older log is brought up to date (0..99), or is (100).
    void upgradeProgress(int percent);
    // The plant link's state; not shown while the link is off.
    void plantStateChanged(bool shown, PlantWorker::State state, const QString &reason);
    // The e-mail notices that have not gone out (empty: all went).
    void mailStatusChanged(const QString &text, const QString &detail);
    // After each display pass, for what is in use.
    void iconPicture(int n, const QPixmap &picture);
    void panelReading(int p, const PanelReading &reading, const QString &unit);
    // A pulse asked for by `origin` is over; failure empty when it went out
    // and was recorded.
    void pulseEnded(int output, Station::Origin origin, const QString &failure);

private:
    // DisplaySurface
    bool iconEnabled(int n) const override { return iconInUse(n); }
    void setIconPicture(int n, const QPixmap &picture) override { emit iconPicture(n, picture); }
    void showPanel(int p, const PanelReading &reading, const QString &unit) override {
        emit panelReading(p, reading, unit);
    }

    void applySerialParameters();
    void connectAtStartup();
    void portOpened();
    void portClosed();
    void portFailed();
    void startReconnecting();
    void Reloj_ReconexionTimer();
    void showLiveToPlant();

    TFDM &m_fdm;
    RuntimeSettings m_settings;
    std::unique_ptr<ConfigFile> m_configStore;
    std::unique_ptr<PollCycle> m_poll;
    std::unique_ptr<DisplayCycle> m_display;
    std::unique_ptr<PeriodicLogger> m_logger;
    std::unique_ptr<AlarmPlayer> m_player;
    std::unique_ptr<AlarmControl> m_alarm;
    std::unique_ptr<Notices> m_notices;
    std::unique_ptr<PlantLink> m_plant;
    std::unique_ptr<CommandOutput> m_commands;
    std::array<bool, 16> m_iconInUse{};
    Origin m_pulseOrigin = Origin::Operator;
};
