#pragma once

#include <QByteArray>
#include <QString>

// The Sparkplug B topic namespace:
// spBv1.0/<group>/<message type>/<edge node>[/<device>], and the host
// applications' spBv1.0/STATE/<host id>.
namespace Sparkplug {

enum class MessageType { NBIRTH, NDEATH, DBIRTH, DDEATH, NDATA, DDATA, NCMD, DCMD };

// A group, edge node, device or host id: not empty, and none of the
// characters MQTT reserves in topics (+ / #).
bool validId(const QString &id);

// Empty when an id is not valid, when a device message (D...) has no device
// or a node message (N...) has one.
QByteArray topic(MessageType type, const QString &group, const QString &node,
                 const QString &device = {});
QByteArray stateTopic(const QString &hostId);

} // namespace Sparkplug
