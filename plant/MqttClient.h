#pragma once

#include "settings/PlantSettings.h"

#include <QByteArray>
#include <QString>

struct mosquitto;

// What every connection of the plant link shares: one libmosquitto client
// made from the settings, the Spanish texts of its failures, and a one-off
// connection test for the editor.
namespace MqttClient {

constexpr int kKeepAliveSeconds = 10;

// Once per process, from any thread.
void initLibrary();

struct Client {
    mosquitto *handle = nullptr;
    QString error; // set when handle is null
};
// A client for the settings: MQTT 5 (or 3.1.1), user and password, TLS
// verifying the broker against the CA file (or the system's authorities when
// none is given), and, when will is not empty, the retained QoS 1 will on
// willTopic. obj is handed to the callbacks. None, with the reason, for
// settings the link cannot use (PlantSettings::unusableReason()).
Client make(const PlantSettings &settings, const QByteArray &clientId, bool mqtt311,
            const QByteArray &willTopic, const QByteArray &will, void *obj);

// The text for a libmosquitto error code, and for a refusal in CONNACK.
QString errorText(int mosqError, const PlantSettings &settings);
QString refusalText(int reasonCode);
// True when a refusal means the broker does not speak MQTT 5.
bool refusedProtocol(int reasonCode);

// Connects, waits for the broker's answer (at most timeoutMs) and leaves.
// Blocks the calling thread: run it away from the window. The text says in
// Spanish what happened; ok tells success.
struct ProbeResult {
    bool ok = false;
    QString text;
};
ProbeResult probe(const PlantSettings &settings, int timeoutMs = 10000);

} // namespace MqttClient
