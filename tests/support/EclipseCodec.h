#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace TestSupport {

// The Eclipse project's own Sparkplug B codec (npm package sparkplug-payload,
// pinned with its dependencies in tests/support/sparkplug-codec/) run by the
// machine's Node.js through tests/support/sparkplug_codec.js: an independent
// decoder of what the station sends and encoder of what a host sends it.
//
// ready() installs it into the build tree (KORVANE_NODE_DIR) with `npm ci`
// when it is missing or its pin changed, once for every suite (under a lock);
// when that cannot be done, error() says why and what to do.
//
// The JSON is the codec's own, with 64-bit integers as decimal strings and
// bytes as base64 (see the script).
class EclipseCodec {
public:
    bool ready();
    QString error() const { return m_error; }

    // Datatype codes by alias, as a host learns them from the births.
    using Types = QHash<quint64, quint32>;

    // One object for each payload, in order: the decoded payload, or
    // {"error": ...} where the codec refused it. A metric sent by alias
    // without datatype takes its datatype from `types` (the codec reads a
    // value only through a datatype sent with it).
    QList<QJsonObject> decode(const QList<QByteArray> &payloads, const Types &types = {});
    QJsonObject decode(const QByteArray &payload, const Types &types = {}) {
        return decode(QList{payload}, types).value(0);
    }

    // The codec's bytes for a payload given as its JSON; empty, with error()
    // set, when it refused.
    QByteArray encode(const QJsonObject &payload);

private:
    QList<QJsonObject> run(const char *mode, const QList<QByteArray> &lines);
    bool install();

    QString m_error;
    bool m_ready = false;
};

} // namespace TestSupport
