#pragma once

#include "plant/SparkplugMetric.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Sparkplug B payloads to bytes and back (protocol buffers, lite runtime).
namespace Sparkplug {

// How the metrics are written.
//   Birth:     NBIRTH, DBIRTH and NDEATH: every metric by name, with its
//              alias when it has one, and its datatype.
//   Data:      NDATA, DDATA, DDEATH (and a host's commands): a metric with an
//              alias goes by the alias alone, without datatype (the host has
//              both from the birth).
//   DataTyped: as Data, with each metric's datatype: decoders that read a
//              value only through the datatype sent with it (the Eclipse
//              project's JavaScript codec among them) read null otherwise.
enum class Form { Birth, Data, DataTyped };

// The bytes of a payload, or nothing when a metric cannot be written as it
// is: a datatype outside isScalar(), a value of another kind than its datatype
// takes (or out of its range), a metric in a birth without a name, one with
// neither name nor alias. `why` says which metric and what.
std::optional<QByteArray> encode(const Payload &payload, Form form, QString *why = nullptr);

// What a host may send is bounded: past these the message is refused whole
// before anything else is looked at.
struct Limits {
    int maxBytes = 64 * 1024;
    int maxMetrics = 256;
    int maxProperties = 32;  // per metric
    int maxNameBytes = 1024; // a metric's name, a property's key
};

// A payload a host sent (NCMD, DCMD). Every metric comes with its value as
// the declared datatype reads it (a metric sent without a datatype keeps
// Unknown and the value as it travelled: int and long values as quint64).
// Refused, with the reason in `why`: more than the limits, bytes that are not
// such a payload, a datatype outside the table, a datatype outside
// isScalar(), a value missing or of another kind than its datatype, a metric
// with neither name nor alias, text that is not UTF-8, property keys and
// values that do not pair up.
std::optional<Payload> decode(const QByteArray &bytes, QString *why = nullptr,
                              const Limits &limits = {});

// The metric a host sends to ask for the births again; never aliased.
inline const QString kRebirth = QStringLiteral("Node Control/Rebirth");
inline const QString kBdSeq = QStringLiteral("bdSeq");

// True when the payload holds "Node Control/Rebirth" = true (by name).
bool asksForRebirth(const Payload &payload);

} // namespace Sparkplug
