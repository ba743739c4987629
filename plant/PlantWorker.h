#pragma once

#include "settings/PlantSettings.h"

#include <QByteArray>
#include <QString>
#include <memory>

// The plant link's own thread: it holds the MQTT connection, reads the log
// through a read-only connection and forwards every Lectura and Escritura
// row not yet acknowledged, and publishes the latest live image. The window
// thread only hands it the live image and reads its status; it never waits
// on it, apart from a short bounded wait when the link is stopped.
class PlantWorker {
public:
    struct Options {
        PlantSettings settings;
        QString databasePath;
        QString version = QStringLiteral("1.2.0");
        int window = 500;            // QoS 1 messages in flight at most
        int answerTimeoutMs = 10000; // for the broker's CONNACK
        int firstRetryMs = 1000;     // back-off doubles up to lastRetryMs
        int lastRetryMs = 60000;
        int rowPollMs = 250; // look for new rows when caught up
    };

    enum class State { Connecting, Online, Down };
    struct Status {
        State state = State::Connecting;
        QString reason;          // why the link is down, in Spanish
        int outages = 0;         // times the link went from online to down or never came up
        qint64 ackedLectura = 0; // last rowids the broker acknowledged
        qint64 ackedEscritura = 0;
        qint64 published = 0; // row messages handed to the broker
    };

    // previous: the link this one replaces. It is told to stop, and this one
    // connects only once it has said goodbye (or after a few seconds), so
    // that its "fuera de linea" never lands after this one's "en linea".
    explicit PlantWorker(Options options, PlantWorker *previous = nullptr);
    // Tells the thread to stop without waiting for it.
    ~PlantWorker();
    PlantWorker(const PlantWorker &) = delete;
    PlantWorker &operator=(const PlantWorker &) = delete;

    // Stops the thread: says "fuera de linea" to the broker when it can, and
    // waits at most waitMs for it, then lets the thread finish alone.
    void stop(int waitMs);
    // The latest live image (JSON); published retained as soon as possible.
    void setLive(const QByteArray &payload);
    Status status() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};
