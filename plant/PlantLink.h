#pragma once

#include "plant/PlantPayloads.h"
#include "plant/PlantWorker.h"
#include "settings/PlantSettings.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

struct DeviceImage;
class DisplayCycle;

// The main window's side of the plant link: takes the settings, hands the
// live image of each display pass to the link's thread (when it changed, at
// most once a second) and reports the link's state. Nothing here waits on
// the network.
class PlantLink : public QObject {
    Q_OBJECT
public:
    explicit PlantLink(QObject *parent = nullptr);
    ~PlantLink() override;

    // Starts, restarts or stops the link without waiting for it. Settings
    // equal to the running ones (and the same database) leave it alone.
    void configure(const PlantSettings &settings, const QString &databasePath);
    // Ends the link, waiting at most waitMs for its goodbye to the broker.
    void shutdown(int waitMs);
    bool running() const { return m_worker != nullptr; }
    const PlantSettings &settings() const { return m_settings; }

    // The live image as the window shows it after a display pass, or after
    // the connection to the controller changed.
    static PlantPayloads::Live liveOf(const RuntimeSettings &settings, const DeviceImage &image,
                                      const DisplayCycle &display, bool connected, bool silent);
    void showLive(const PlantPayloads::Live &live);

    std::optional<PlantWorker::Status> status() const;
    // Options of the link's thread for the next configure (tests, bench).
    void setOptions(const PlantWorker::Options &options) { m_options = options; }

    // The status bar's short text, and the reason behind it.
    static QString stateText(PlantWorker::State state);

signals:
    // The link came up, went down, or its reason changed.
    void stateChanged(PlantWorker::State state, const QString &reason);

private:
    void sendLive();
    void pollStatus();

    PlantSettings m_settings;
    QString m_databasePath;
    PlantWorker::Options m_options;
    std::unique_ptr<PlantWorker> m_worker;
    std::optional<PlantPayloads::Live> m_sentLive;
    std::optional<PlantPayloads::Live> m_waitingLive;
    QElapsedTimer m_sinceLive;
    QTimer m_liveLater;
    QTimer m_statusPoll;
    std::optional<PlantWorker::State> m_shownState;
    QString m_shownReason;
};
