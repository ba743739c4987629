#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

// What a host application says of itself on spBv1.0/STATE/<host id>:
// {"online": true|false, "timestamp": <ms since 1970, UTC>}. The message of a
// later session carries a later timestamp, so an older one (a retained
// message overtaken, a will delivered late) is told apart by it.
namespace Sparkplug {

struct HostState {
    bool online = false;
    quint64 timestamp = 0;
    bool operator==(const HostState &) const = default;
};

// Refused, with the reason in `why`: more than 4 KiB, not a JSON object,
// "online" missing or not a boolean, "timestamp" missing or not a whole
// number of milliseconds from 0 to 2^53. Other keys are let through.
std::optional<HostState> decodeState(const QByteArray &json, QString *why = nullptr);

} // namespace Sparkplug
