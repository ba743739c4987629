#include "log/PeriodicLogger.h"

#include "common/AppError.h"
#include "common/AppInfo.h"
#include "common/WriteAccess.h"
#include "device/DeviceImage.h"
#include "log/LogDefences.h"
#include "settings/Settings.h"

#include <algorithm>

PeriodicLogger::PeriodicLogger(const RuntimeSettings &settings, const DeviceImage &image,
                               std::function<bool()> portConnected, QObject *parent)
    : QObject(parent), TimerDB(new IntervalTimer(QStringLiteral("TimerDB"), 10000, this)),
      m_writer(std::make_unique<LogWriter>()), m_settings(settings), m_image(image),
      m_portConnected(std::move(portConnected)) {
    connect(TimerDB, &QTimer::timeout, this, &PeriodicLogger::TimerDBTimer);
    connect(m_writer.get(), &LogWriter::attempted, this, &PeriodicLogger::attempted,
            Qt::QueuedConnection);
    connect(
        m_writer.get(), &LogWriter::dropped, this,
        [this](int rows) { emit tell(OperatorMessage::warning(droppedText(rows))); },
        Qt::QueuedConnection);
    connect(m_writer.get(), &LogWriter::upgradeProgress, this, &PeriodicLogger::upgradeProgress,
            Qt::QueuedConnection);
    connect(
        m_writer.get(), &LogWriter::upgradeFailed, this,
        [this](const QString &reason) {
            emit upgradeProgress(100);
            // One message: a database already reported as failing says enough.
            if (m_outage == Outage::None)
                emit tell(OperatorMessage::warning(upgradeFailedText(reason)));
        },
        Qt::QueuedConnection);
    connect(
        m_writer.get(), &LogWriter::foreignObjectsFound, this,
        [this](const QStringList &objects) {
            emit tell(OperatorMessage::warning(
                LogDefences::foreignText(objects, m_settings.databasePath())));
        },
        Qt::QueuedConnection);
}

PeriodicLogger::~PeriodicLogger() = default;

QString PeriodicLogger::upgradeText(int percent) {
    return QStringLiteral("Actualizando la base de datos: %1%").arg(percent);
}

QString PeriodicLogger::upgradeFailedText(const QString &reason) {
    return QStringLiteral(
               "La base de datos es de una version anterior y no se pudo actualizar (%1). "
               "Los registros se siguen guardando; el visor y las tendencias la leen "
               "mas despacio.")
        .arg(reason);
}

QString PeriodicLogger::failureText() {
    return QStringLiteral("Falla conexion con base de datos!");
}

void PeriodicLogger::arm(bool on, int seconds) {
    if (!on) {
        TimerDB->stop();
        updatePeriod();
        return;
    }
    // No period below one second: a zero interval would tick without pause.
    const int ms = std::max(RuntimeSettings::recordIntervalMs(seconds), 1000);
    if (TimerDB->interval() != ms)
        TimerDB->setInterval(ms);
    TimerDB->start();
    updatePeriod();
}

void PeriodicLogger::updatePeriod() {
    const bool logging = isArmed() && m_portConnected && m_portConnected();
    if (logging == m_periodOpen)
        return;
    m_periodOpen = logging;
    m_writer->postPeriod(m_settings.databasePath(), logging);
}

QString PeriodicLogger::droppedText(int rows) {
    return QStringLiteral("La base de datos no guardo los registros durante demasiado tiempo: se "
                          "descartaron los %1 registros mas antiguos en espera.")
        .arg(rows);
}

QString PeriodicLogger::unsavedText(int rows) {
    return QStringLiteral("No se pudieron guardar %1 registros en la base de datos.").arg(rows);
}

void PeriodicLogger::TimerDBTimer() {
    // The connection opens, or reopens on a file that was replaced, even
    // while the port is closed, so that commands can be recorded.
    std::optional<LogWriter::Registers> snapshot;
    if (m_portConnected && m_portConnected()) {
        LogWriter::Registers regs{};
        for (int n = 1; n <= 6; ++n)
            regs[n - 1] = m_image.reg(n);
        snapshot = regs;
    }
    m_writer->postTick(m_settings.databasePath(), snapshot);
}

void PeriodicLogger::attempted(LogWriter::Outcome outcome, const QString &text) {
    switch (outcome) {
    case LogWriter::Outcome::Stored:
        recovered();
        break;
    case LogWriter::Outcome::Opened:
        // An open that works again ends an outage of the open; whether the
        // file takes rows again is only known at the next store.
        if (m_outage == Outage::Open)
            recovered();
        break;
    case LogWriter::Outcome::OpenFail:
        // The database library's own words, in the standard error box.
        failed(Outage::Open, AppInfo::title(), text);
        break;
    case LogWriter::Outcome::ReadOnly:
    case LogWriter::Outcome::StoreFail:
        failed(Outage::Store, QStringLiteral("Error"), failureText());
        break;
    }
}

std::optional<OperatorMessage> PeriodicLogger::finish(int timeoutMs) {
    TimerDB->stop();
    updatePeriod(); // the stretch ends with the program
    const int lost = m_writer->finish(timeoutMs);
    if (lost <= 0)
        return std::nullopt;
    return OperatorMessage::error(unsavedText(lost));
}

void PeriodicLogger::failed(Outage kind, const QString &title, const QString &text) {
    const bool newOutage = m_outage == Outage::None;
    m_outage = kind;
    if (!newOutage)
        return; // told once per outage; the next tick tries again
    emit savingChanged(false);
    // A store refused by the permissions says which and how to mend it.
    const QString why =
        kind == Outage::Store ? WriteAccess::cause(m_settings.databasePath(), true) : QString();
    emit tell(OperatorMessage::error(why.isEmpty() ? text : text + u'\n' + why, title));
}

void PeriodicLogger::recovered() {
    if (m_outage == Outage::None)
        return;
    m_outage = Outage::None;
    emit savingChanged(true);
}
