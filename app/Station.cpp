#include "app/Station.h"

#include "common/AppError.h"
#include "device/PollCycle.h"
#include "device/PortFailure.h"
#include "device/PortMap.h"
#include "log/CommandLog.h"
#include "log/PeriodicLogger.h"
#include "log/TFDM.h"
#include "notify/AlarmControl.h"
#include "notify/AlarmPlayer.h"
#include "notify/Notices.h"
#include "plant/PlantLink.h"

#include <QTimer>
#include <type_traits>

Station::Station(TFDM &fdm, QObject *parent) : QObject(parent), m_fdm(fdm) {
    m_poll = std::make_unique<PollCycle>(Com_Serie, this);
    DisplaySurface &surface = *this;
    m_display = std::make_unique<DisplayCycle>(m_settings, m_poll->image(), surface, this);
    m_poll->setDisplayTimer(&m_display->Reloj_Graficos);
    m_logger = std::make_unique<PeriodicLogger>(
        m_settings, m_poll->image(), [this] { return Com_Serie.connected(); }, this);
    m_player = std::make_unique<AlarmPlayer>(this);
    m_alarm = std::make_unique<AlarmControl>(*m_player, m_settings, this);
    m_notices = std::make_unique<Notices>(m_settings, this);
    m_plant = std::make_unique<PlantLink>(this);
    // Each command that went out is recorded through the log's writer.
    m_commands = std::make_unique<CommandOutput>(
        Com_Serie,
        [this](int n) { commandRecorder(m_logger->writer(), m_fdm, m_settings.databasePath())(n); },
        this);
    // Notice 1, notice 2, then the alarm: a notice goes out before the sound
    // starts. The plant link takes the image first: it never waits.
    m_display->setTriggers([this](const InputState &inputs) {
        showLiveToPlant();
        m_notices->evaluate(1, inputs);
        m_notices->evaluate(2, inputs);
        m_alarm->evaluate(inputs);
    });

    connect(&Com_Serie, &ComSerie::afterOpen, this, &Station::portOpened);
    connect(&Com_Serie, &ComSerie::afterClose, this, &Station::portClosed);
    connect(m_poll.get(), &PollCycle::portFailed, this, &Station::portFailed);
    connect(&Reloj_Reconexion, &QTimer::timeout, this, &Station::Reloj_ReconexionTimer);
    connect(m_poll.get(), &PollCycle::noisyReply, this, &Station::noiseCountChanged);
    connect(m_poll.get(), &PollCycle::silenceChanged, this, [this](bool silent) {
        emit silenceChanged(silent);
        showLiveToPlant();
    });
    connect(m_plant.get(), &PlantLink::stateChanged, this,
            [this](PlantWorker::State state, const QString &reason) {
                emit plantStateChanged(m_plant->running(), state, reason);
            });
    connect(m_notices.get(), &Notices::statusChanged, this,
            [this] { emit mailStatusChanged(m_notices->statusText(), m_notices->statusDetail()); });
    connect(m_logger.get(), &PeriodicLogger::savingChanged, this,
            [this] { emit savingChanged(saving()); });
    connect(m_logger.get(), &PeriodicLogger::upgradeProgress, this, &Station::upgradeProgress);
    connect(m_commands.get(), &CommandOutput::finished, this,
            [this](int n, const QString &failure) { emit pulseEnded(n, m_pulseOrigin, failure); });
    // What the parts have to tell the operator goes out as the station's.
    auto forward = [this](auto *part) {
        connect(part, &std::remove_pointer_t<decltype(part)>::tell, this, &Station::tell);
    };
    forward(m_logger.get());
    forward(m_notices.get());
    forward(m_alarm.get());
    forward(m_display.get());
}

Station::~Station() {
    // The station is going: what its parts do on the way out (the link's
    // last state, the port's close) is told to nobody.
    blockSignals(true);
    Com_Serie.blockSignals(true);
    // The broker hears "fuera de linea" from the link before it goes.
    m_plant->shutdown(1500);
    Com_Serie.close();
}

QString Station::failureText() {
    return QStringLiteral("Falla de comunicacion, verifique configuracion Puerto Serie y que su "
                          "PLC este conectado y funcionando!");
}

IntervalTimer &Station::TimerDB() {
    return *m_logger->TimerDB;
}

bool Station::saving() const {
    return m_logger->isArmed() && !m_logger->failing();
}

void Station::start(const QString &exeDir) {
    // Settings, with the background and alarm sound falling back to the
    // installed files.
    m_configStore = std::make_unique<ConfigFile>(exeDir + QStringLiteral("/Config.ini"));
    m_settings = RuntimeSettings::read(*m_configStore, exeDir);
    m_settings.applyPathFallbacks();

    // Serial parameters; COM1..COM6 lead to the devices [Puertos] names.
    ConfigFile *config = m_configStore.get();
    Com_Serie.setDeviceResolver(
        [config](const QString &name) { return PortMap::devicePath(*config, name); });
    applySerialParameters();

    // The log database lies in db/ beside the executable.
    m_settings.DbDir = exeDir + QStringLiteral("/db/");
    m_settings.DbFileName = QStringLiteral("Korvane.db3");

    // Periodic logging runs from start-up, connected or not.
    if (m_settings.loggingOn()) {
        m_settings.RecordSeconds = RuntimeSettings::recordSecondsFor(m_settings.RecordSeconds);
        m_logger->arm(true, m_settings.RecordSeconds);
    }

    // The plant link, when it is on, starts on its own thread.
    m_plant->configure(m_settings.Plant, m_settings.databasePath());
}

QStringList Station::useConfiguredIcons() {
    QStringList failures;
    for (int n = 1; n <= 16; ++n) {
        const RuntimeSettings::Icon &icon = m_settings.Icons[n - 1];
        if (!RuntimeSettings::isOn(icon.Enabled))
            continue;
        try {
            emit iconPicture(n, m_display->pictures().get(icon.OffPath));
        } catch (const AppError &e) {
            failures << e.text(); // the icon stays unused
            continue;
        }
        m_iconInUse[n - 1] = true;
    }
    return failures;
}

void Station::apply(const Settings &saved, Settings::Section section, int item) {
    m_settings.takeSaved(saved, section, item);
    switch (section) {
    case Settings::Section::Comunicacion:
        // The port name takes effect at the next connection, the other line
        // settings at the next start; the logger follows the new period at
        // its next tick.
        Com_Serie.setPortName(SerialSettings::portNameFor(m_settings.PortIndex));
        m_logger->arm(m_settings.loggingOn(), m_settings.RecordSeconds);
        break;
    case Settings::Section::Iconos:
        if (item > 0)
            m_iconInUse.at(item - 1) = Settings::isOn(m_settings.Icons[item - 1].Enabled);
        break;
    case Settings::Section::Planta:
        // The plant link restarts only when its settings changed.
        m_plant->configure(m_settings.Plant, m_settings.databasePath());
        break;
    default:
        break;
    }
}

void Station::applySerialParameters() {
    const RuntimeSettings &s = m_settings;
    Com_Serie.setPortName(SerialSettings::portNameFor(s.PortIndex));
    Com_Serie.setBaudRate(SerialSettings::baudRateFor(s.BaudIndex));
    Com_Serie.setDataBits(SerialSettings::dataBitsFor(s.DataBitsIndex));
    Com_Serie.setStopBits(SerialSettings::stopBitsFor(s.StopBitsIndex));
    Com_Serie.setParity(SerialSettings::parityFor(s.ParityIndex));
    Com_Serie.setFlowControl(SerialSettings::flowFor(s.FlowControlIndex));
}

void Station::connectAtStartIfAsked() {
    // An unattended station connects once the window is up.
    if (m_settings.connectAtStart())
        QTimer::singleShot(0, this, &Station::connectAtStartup);
}

std::optional<QString> Station::openAlarm() {
    return failureOf([this] { openAlarmAtStartup(*m_player, m_settings.AlarmSoundPath); });
}

bool Station::connectPort(const std::function<void(const QString &)> &refused) {
    stopReconnecting();
    m_poll->resetNoiseCount();
    m_poll->resetLinkWatch();
    emit noiseCountChanged(0);
    emit silenceChanged(false);
    bool ok = Com_Serie.open();
    if (ok) {
        m_poll->Reloj_Principal.start();
        ok = m_configStore->flush();
    }
    if (ok)
        return true;
    // The text of old, then which device COMn led to and why it failed; a
    // lock our library left for a killed copy is named with its owner.
    const QString leftover = Com_Serie.leftoverLockNote();
    const QString why =
        Com_Serie.connected() ? QString()
        : !leftover.isEmpty()
            ? u'\n' + leftover
            : u'\n' + PortFailure::explain(Com_Serie.settings().portName, Com_Serie.devicePath());
    if (refused)
        refused(failureText() + why);
    Com_Serie.close();
    m_poll->Reloj_Principal.stop();
    return false;
}

void Station::disconnectPort() {
    m_poll->Reloj_Principal.stop();
    m_display->Reloj_Graficos.stop();
    Com_Serie.close();
}

std::optional<OperatorMessage> Station::close() {
    stopReconnecting();
    Com_Serie.close();
    // Rows still waiting for the database are written now, or counted.
    return m_logger->finish();
}

void Station::connectAtStartup() {
    if (Com_Serie.connected())
        return;
    m_poll->resetNoiseCount();
    m_poll->resetLinkWatch();
    if (Com_Serie.open()) {
        m_poll->Reloj_Principal.start();
        m_configStore->flush();
        return;
    }
    startReconnecting();
}

void Station::portFailed() {
    if (!Com_Serie.connected())
        return;
    // The device went away (a USB adapter pulled out, a line closed): leave
    // the connected state, say so once, and open the port again by itself
    // as soon as the device is back, so that the station recovers without
    // anybody at the screen.
    m_poll->Reloj_Principal.stop();
    Com_Serie.close();
    emit tell(OperatorMessage::error(failureText()));
    startReconnecting();
}

void Station::startReconnecting() {
    Reloj_Reconexion.start();
    emit reconnectingChanged(true);
}

void Station::stopReconnecting() {
    Reloj_Reconexion.stop();
    emit reconnectingChanged(false);
}

void Station::Reloj_ReconexionTimer() {
    if (Com_Serie.connected() || !Com_Serie.open())
        return;
    stopReconnecting();
    m_poll->resetLinkWatch();
    m_poll->Reloj_Principal.start();
}

void Station::portOpened() {
    // Rows are stored from now on: the trend window shows this time as logged.
    m_logger->portChanged();
    emit connectedChanged(true);
    // A pulse whose closing all-off frame failed may have left its output
    // on: at every open (the operator's, the start-up's or the reconnect's),
    // before the first poll, that frame goes out once and is recorded.
    const QString unrecorded = m_commands->sendOwedAllOff();
    if (!unrecorded.isEmpty())
        emit tell(OperatorMessage::error(unrecorded));
}

void Station::portClosed() {
    m_logger->portChanged();
    showLiveToPlant();
    emit connectedChanged(false);
}

void Station::showLiveToPlant() {
    if (m_plant->running())
        m_plant->showLive(PlantLink::liveOf(m_settings, m_poll->image(), *m_display,
                                            Com_Serie.connected(), m_poll->silent()));
}

CommandOutput::Start Station::pulse(int output, Origin origin) {
    const CommandOutput::Start started = m_commands->pulse(output);
    if (started == CommandOutput::Start::Started)
        m_pulseOrigin = origin;
    return started;
}
