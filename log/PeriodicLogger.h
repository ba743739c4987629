#pragma once

#include "common/IntervalTimer.h"
#include "common/OperatorMessage.h"
#include "log/LogWriter.h"
#include "settings/Settings.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

struct DeviceImage;

// Takes a snapshot of the registers at each tick of TimerDB and hands it to
// the log's writer, which stores it as a Lectura row when it differs from
// the last row kept. Runs from start-up, whether the serial port is
// connected or not. The tick never waits on the disk.
//
// A database that fails (missing, locked, read-only, full, damaged) never
// turns logging off: the writer keeps the snapshots and writes them, in
// order and with the time they were taken, once the database takes rows
// again; the operator is told once per outage (tell()).
class PeriodicLogger : public QObject {
    Q_OBJECT
public:
    PeriodicLogger(const RuntimeSettings &settings, const DeviceImage &image,
                   std::function<bool()> portConnected, QObject *parent = nullptr);
    ~PeriodicLogger() override;

    // Disabled at creation. Start-up and the editor's save arm it.
    IntervalTimer *const TimerDB;

    // on: tick every `seconds` (an interval that is already running is left
    // alone, so re-arming with the same period does not push the tick back);
    // off: stop.
    void arm(bool on, int seconds);
    bool isArmed() const { return TimerDB->isActive(); }
    // The port opened or closed: snapshots are stored while it is open and
    // logging is armed, and the log keeps a record of those stretches.
    void portChanged() { updatePeriod(); }

    // True from a failed tick until a tick reaches the database again.
    bool failing() const { return m_outage != Outage::None; }

    static QString failureText();
    // Rows dropped when the backlog outgrew its room.
    static QString droppedText(int rows);
    // Rows that could not be kept when the program closed.
    static QString unsavedText(int rows);
    // The status bar's words while an older log is brought up to date.
    static QString upgradeText(int percent);
    static QString upgradeFailedText(const QString &reason);

    LogWriter &writer() { return *m_writer; }
    // A clean close: writes what is pending (waiting at most timeoutMs).
    // Returns what the operator must hear when rows could not be kept.
    std::optional<OperatorMessage> finish(int timeoutMs = 3000);

signals:
    // The database stopped taking snapshots (saving false) or took one again.
    void savingChanged(bool saving);
    // An older log is being brought up to date (0..99), or is (100).
    void upgradeProgress(int percent);
    // Something for the operator: an outage, rows dropped, an upgrade that
    // failed, objects planted in the database.
    void tell(const OperatorMessage &message);

public slots:
    void TimerDBTimer();

private:
    enum class Outage { None, Open, Store };
    void failed(Outage kind, const QString &title, const QString &text);
    void recovered();
    void updatePeriod();
    void attempted(LogWriter::Outcome outcome, const QString &text);

    std::unique_ptr<LogWriter> m_writer;
    const RuntimeSettings &m_settings;
    const DeviceImage &m_image;
    std::function<bool()> m_portConnected;
    bool m_periodOpen = false; // a stretch of logging is on record, not ended
    Outage m_outage = Outage::None;
};
