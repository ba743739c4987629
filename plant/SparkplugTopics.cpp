/*
 * Builds topic names as UTF-8 bytes, and returns an empty array whenever an id, or whether a
 * device is given, does not fit the message type.
 */
#include "plant/SparkplugTopics.h"

namespace Sparkplug {

namespace {
const char kNamespace[] = "spBv1.0";

const char *nameOf(MessageType type) {
    switch (type) {
    case MessageType::NBIRTH:
        return "NBIRTH";
    case MessageType::NDEATH:
        return "NDEATH";
    case MessageType::DBIRTH:
        return "DBIRTH";
    case MessageType::DDEATH:
        return "DDEATH";
    case MessageType::NDATA:
        return "NDATA";
    case MessageType::DDATA:
        return "DDATA";
    case MessageType::NCMD:
        return "NCMD";
    case MessageType::DCMD:
        return "DCMD";
    }
    // Reached only for a value outside the listed types, and gives an empty segment.
    return "";
}

bool forDevice(MessageType type) {
    return type == MessageType::DBIRTH || type == MessageType::DDEATH ||
           type == MessageType::DDATA || type == MessageType::DCMD;
}
} // namespace

bool validId(const QString &id) {
    return !id.isEmpty() && !id.contains(u'+') && !id.contains(u'/') && !id.contains(u'#');
}

QByteArray topic(MessageType type, const QString &group, const QString &node,
                 const QString &device) {
    if (!validId(group) || !validId(node))
        return {};
    // The device must be given exactly for the D types: DDATA with no device, or NDATA with one,
    // gives empty.
    if (forDevice(type) != !device.isEmpty() || (forDevice(type) && !validId(device)))
        return {};
    // Example: NDATA, group "G" and node "N" give spBv1.0/G/NDATA/N; DDATA with device "D" appends
    // /D.
    QByteArray t =
        QByteArray(kNamespace) + '/' + group.toUtf8() + '/' + nameOf(type) + '/' + node.toUtf8();
    if (!device.isEmpty())
        t += '/' + device.toUtf8();
    return t;
}

QByteArray stateTopic(const QString &hostId) {
    if (!validId(hostId))
        return {};
    return QByteArray(kNamespace) + "/STATE/" + hostId.toUtf8();
}

} // namespace Sparkplug
