// Sparkplug B payloads checked against the Eclipse project's own JavaScript
// codec (support/EclipseCodec.h): what the station encodes decodes there to
// what was meant, what a host encodes there decodes here, and what a hostile
// host could send is refused. The rules each case covers are named by their
// tck-id.
#include "plant/SparkplugCodec.h"
#include "plant/SparkplugState.h"
#include "plant/SparkplugTopics.h"
#include "tests/support/EclipseCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace Sparkplug;
using TestSupport::EclipseCodec;

namespace {

constexpr quint64 kT = 1700000000123; // ms since 1970, UTC

QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(text).object();
}

Metric metric(const QString &name, std::optional<quint64> alias, DataType type, Value value) {
    return {.name = name, .alias = alias, .type = type, .value = std::move(value), .timestamp = kT};
}

// Protocol buffer fields by hand, for what no honest encoder writes.
QByteArray varint(quint64 v) {
    QByteArray out;
    do {
        out += char((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
        v >>= 7;
    } while (v);
    return out;
}
QByteArray field(int number, quint64 v) {
    return varint(quint64(number) << 3) + varint(v);
}
QByteArray field(int number, const QByteArray &bytes) {
    return varint((quint64(number) << 3) | 2) + varint(quint64(bytes.size())) + bytes;
}
// A payload of one metric with these fields.
QByteArray oneMetric(const QByteArray &metric) {
    return field(2, metric);
}

} // namespace

class TstSparkplugPayload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void birthDecodesAsMeant();
    void dataGoesByAlias();
    void hostCommandsDecode();
    void hostileCommandsRefused_data();
    void hostileCommandsRefused();
    void hostState_data();
    void hostState();
    void topics();

private:
    EclipseCodec m_codec;
};

void TstSparkplugPayload::initTestCase() {
    QVERIFY2(m_codec.ready(), qPrintable(m_codec.error()));
}

// tck-id-payloads-nbirth-timestamp, -nbirth-seq, -nbirth-bdseq,
// -alias-birth-requirement, -alias-uniqueness, -metric-datatype-req,
// -name-birth-data-requirement, -propertyset-keys-array-size,
// -propertyset-quality-value-type, -propertyset-quality-value-value;
// tck-id-operational-behavior-data-commands-rebirth-name, -rebirth-name-aliases,
// -rebirth-datatype, -rebirth-value, -data-publish-nbirth-values (null: is_null).
void TstSparkplugPayload::birthDecodesAsMeant() {
    const PropertySet panel1{{kEngUnit, engUnit(QStringLiteral("bar"))},
                             {kQuality, quality(Quality::Good)}};
    const PropertySet panel2{{kEngUnit, engUnit(QStringLiteral("°C"))},
                             {kQuality, quality(Quality::Bad)}};
    Payload birth;
    birth.timestamp = kT;
    birth.seq = 0;
    birth.metrics = {
        metric(kBdSeq, 1, DataType::Int64, qint64(7)),
        metric(kRebirth, {}, DataType::Boolean, false),
        metric("Properties/Versión", 2, DataType::String, QStringLiteral("1.2 ñ")),
        metric("Diagnostico/Sondeos", 3, DataType::UInt64, quint64(18446744073709551615ull)),
        metric("Registros/Reg1", 4, DataType::Int32, qint64(65535)),
        metric("Registros/Reg2", 5, DataType::Int32, qint64(-2)),
        metric("Paneles/Panel1", 6, DataType::Double, 12.5),
        metric("Paneles/Panel2", 7, DataType::Double, {}),
        metric("Entradas/E01", 8, DataType::Boolean, true),
    };
    birth.metrics[6].properties = panel1;
    birth.metrics[7].properties = panel2;
    birth.metrics[8].timestamp = kT - 60000;
    birth.metrics[8].historical = true;
    QString why;
    const std::optional<QByteArray> bytes = encode(birth, Form::Birth, &why);
    QVERIFY2(bytes, qPrintable(why));

    const QJsonObject decoded = m_codec.decode(*bytes);
    const QJsonObject expected = json(R"({"payload": {
        "timestamp": "1700000000123", "seq": "0", "metrics": [
        {"name": "bdSeq", "alias": "1", "type": "Int64", "value": "7",
         "timestamp": "1700000000123"},
        {"name": "Node Control/Rebirth", "type": "Boolean", "value": false,
         "timestamp": "1700000000123"},
        {"name": "Properties/Versión", "alias": "2", "type": "String", "value": "1.2 ñ",
         "timestamp": "1700000000123"},
        {"name": "Diagnostico/Sondeos", "alias": "3", "type": "UInt64",
         "value": "18446744073709551615", "timestamp": "1700000000123"},
        {"name": "Registros/Reg1", "alias": "4", "type": "Int32", "value": 65535,
         "timestamp": "1700000000123"},
        {"name": "Registros/Reg2", "alias": "5", "type": "Int32", "value": -2,
         "timestamp": "1700000000123"},
        {"name": "Paneles/Panel1", "alias": "6", "type": "Double", "value": 12.5,
         "timestamp": "1700000000123", "properties": {
            "engUnit": {"type": "String", "value": "bar"},
            "Quality": {"type": "Int32", "value": 192}}},
        {"name": "Paneles/Panel2", "alias": "7", "type": "Double", "value": null,
         "timestamp": "1700000000123", "properties": {
            "engUnit": {"type": "String", "value": "°C"},
            "Quality": {"type": "Int32", "value": 0}}},
        {"name": "Entradas/E01", "alias": "8", "type": "Boolean", "value": true,
         "timestamp": "1699999940123", "isHistorical": true}]}})");
    QVERIFY2(decoded == expected, QJsonDocument(decoded).toJson().constData());

    // What cannot be written as it is, is not written at all.
    Payload wrong = birth;
    wrong.metrics[4].value = qint64(1) << 31; // past Int32
    QVERIFY(!encode(wrong, Form::Birth, &why));
    QVERIFY2(why.contains("Registros/Reg1"), qPrintable(why));
    wrong = birth;
    wrong.metrics[2].name.clear(); // a birth names every metric
    QVERIFY(!encode(wrong, Form::Birth));
}

// tck-id-payloads-alias-data-cmd-requirement, -metric-datatype-not-req,
// -name-birth-data-requirement, -ddata-seq; tck-id-payloads-ndeath-seq (none).
void TstSparkplugPayload::dataGoesByAlias() {
    Payload data;
    data.timestamp = kT;
    data.seq = 255;
    data.metrics = {metric("Registros/Reg1", 4, DataType::Int32, qint64(-17)),
                    metric("Paneles/Panel2", 7, DataType::Double, {}),
                    metric("Paneles/Panel1", 6, DataType::Double, 0.25)};
    data.metrics[1].timestamp = kT - 1;
    data.metrics[1].historical = true;
    const std::optional<QByteArray> bytes = encode(data, Form::Data);
    QVERIFY(bytes);
    // A host knows each alias's datatype from the birth.
    const EclipseCodec::Types fromBirth{{4, quint32(DataType::Int32)},
                                        {6, quint32(DataType::Double)},
                                        {7, quint32(DataType::Double)}};
    const QJsonObject expected = json(R"({"payload": {
        "timestamp": "1700000000123", "seq": "255", "metrics": [
        {"alias": "4", "type": "Int32", "value": -17, "timestamp": "1700000000123"},
        {"alias": "7", "type": "Double", "value": null, "timestamp": "1700000000122",
         "isHistorical": true},
        {"alias": "6", "type": "Double", "value": 0.25, "timestamp": "1700000000123"}]}})");
    QJsonObject decoded = m_codec.decode(*bytes);
    for (const QJsonValue &m : decoded.value("payload").toObject().value("metrics").toArray())
        QVERIFY2(!m.toObject().contains("name") && !m.toObject().contains("type"),
                 QJsonDocument(decoded).toJson().constData());
    decoded = m_codec.decode(*bytes, fromBirth);
    QVERIFY2(decoded == expected, QJsonDocument(decoded).toJson().constData());
    // Sent with datatypes, the codec reads the same on its own.
    decoded = m_codec.decode(*encode(data, Form::DataTyped));
    QVERIFY2(decoded == expected, QJsonDocument(decoded).toJson().constData());

    // The death certificate: bdSeq alone, no seq.
    Payload death;
    death.timestamp = kT;
    death.metrics = {metric(kBdSeq, {}, DataType::Int64, qint64(255))};
    const QJsonObject deathDecoded =
        m_codec.decode(*encode(death, Form::Birth)).value("payload").toObject();
    QVERIFY(!deathDecoded.contains("seq"));
    QCOMPARE(deathDecoded.value("metrics").toArray()[0].toObject().value("value").toString(),
             QStringLiteral("255"));
}

// tck-id-operational-behavior-data-commands-ncmd-rebirth-verb, -ncmd-rebirth-name,
// -ncmd-rebirth-value; tck-id-payloads-ncmd-seq (a host's command has no seq);
// tck-id-payloads-alias-data-cmd-requirement (a DCMD by alias).
void TstSparkplugPayload::hostCommandsDecode() {
    const QByteArray rebirth = m_codec.encode(json(R"({"timestamp": "1700000000123",
        "metrics": [{"name": "Node Control/Rebirth", "type": "Boolean", "value": true}]})"));
    QVERIFY2(!rebirth.isEmpty(), qPrintable(m_codec.error()));
    QString why;
    const std::optional<Payload> ncmd = decode(rebirth, &why);
    QVERIFY2(ncmd, qPrintable(why));
    QVERIFY(asksForRebirth(*ncmd));
    QCOMPARE(ncmd->timestamp.value_or(0), kT);
    QVERIFY(!ncmd->seq);

    const QByteArray notRebirth = m_codec.encode(json(R"({"timestamp": 1,
        "metrics": [{"name": "Node Control/Rebirth", "type": "Boolean", "value": false}]})"));
    QVERIFY(!asksForRebirth(*decode(notRebirth)));

    const QByteArray write = m_codec.encode(json(R"({"timestamp": "1700000000123", "metrics": [
        {"alias": "5", "type": "Int32", "value": -7},
        {"alias": "9", "type": "UInt64", "value": "18446744073709551615"},
        {"alias": "10", "type": "Float", "value": 0.5},
        {"name": "Salidas/Nota", "type": "String", "value": "añadir"},
        {"alias": "11", "type": "Double", "value": null, "isNull": true}]})"));
    QVERIFY2(!write.isEmpty(), qPrintable(m_codec.error()));
    const std::optional<Payload> dcmd = decode(write, &why);
    QVERIFY2(dcmd, qPrintable(why));
    QVERIFY(!asksForRebirth(*dcmd));
    QCOMPARE(dcmd->metrics.size(), size_t(5));
    QCOMPARE(dcmd->metrics[0].alias.value_or(0), quint64(5));
    QVERIFY(dcmd->metrics[0].type == DataType::Int32);
    QVERIFY(dcmd->metrics[0].value == Value(qint64(-7)));
    QVERIFY(dcmd->metrics[1].value == Value(quint64(18446744073709551615ull)));
    QVERIFY(dcmd->metrics[2].value == Value(0.5));
    QCOMPARE(dcmd->metrics[3].name, QStringLiteral("Salidas/Nota"));
    QVERIFY(dcmd->metrics[3].value == Value(QStringLiteral("añadir")));
    QVERIFY(isNull(dcmd->metrics[4].value));
}

// Whatever a host (or anyone who can publish on the broker) sends is refused
// cleanly when it is not a payload this station can read: bounded in size and
// count before anything else, datatypes from the table only
// (tck-id-payloads-metric-datatype-value), values of their datatype,
// properties that pair up (tck-id-payloads-propertyset-values-array-size).
void TstSparkplugPayload::hostileCommandsRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    const QByteArray name = field(1, QByteArray("x"));
    const QByteArray good = oneMetric(name + field(4, 11) + field(14, 1));
    QVERIFY(decode(good)); // the base the rows spoil

    QTest::newRow("truncated") << good.left(good.size() - 1) << "no es un mensaje";
    QTest::newRow("length past the end")
        << field(2, QByteArray()).left(1) + varint(0xffffffffu) + name << "no es un mensaje";
    QTest::newRow("more bytes than a command")
        << oneMetric(name + field(4, 12) + field(15, QByteArray(70000, 'a'))) << "bytes";
    QByteArray many;
    for (int i = 0; i < 257; ++i)
        many += good;
    QTest::newRow("more metrics than a command") << many << "métricas";
    QTest::newRow("datatype outside the table")
        << oneMetric(name + field(4, 99) + field(14, 1)) << "desconocido (99)";
    QTest::newRow("datatype zero")
        << oneMetric(name + field(4, 0) + field(14, 1)) << "desconocido (0)";
    QTest::newRow("data set") << oneMetric(name + field(4, 16) + field(17, QByteArray()))
                              << "no admitido";
    QTest::newRow("boolean sent as text")
        << oneMetric(name + field(4, 11) + field(15, QByteArray("true"))) << "no viaja";
    QTest::newRow("int8 out of range")
        << oneMetric(name + field(4, 1) + field(10, 0x1234)) << "fuera del rango";
    QTest::newRow("no value") << oneMetric(name + field(4, 11)) << "sin valor";
    QTest::newRow("neither name nor alias")
        << oneMetric(field(4, 11) + field(14, 1)) << "sin nombre ni alias";
    QTest::newRow("name not UTF-8")
        << oneMetric(field(1, QByteArray("\xff\xfe")) + field(4, 11) + field(14, 1)) << "nombre no";
    const QByteArray twoKeysOneValue =
        field(1, QByteArray("a")) + field(1, QByteArray("b")) + field(2, field(1, 3) + field(3, 1));
    QTest::newRow("property keys without values")
        << oneMetric(name + field(4, 11) + field(14, 1) + field(9, twoKeysOneValue)) << "2 claves";
    QTest::newRow("nested property set")
        << oneMetric(name + field(4, 11) + field(14, 1) +
                     field(9, field(1, QByteArray("a")) + field(2, field(1, 20))))
        << "no admitido";
}

void TstSparkplugPayload::hostileCommandsRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QString why;
    QVERIFY(!decode(bytes, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
}

// What a station with a primary host reads on spBv1.0/STATE/<host>
// (tck-id-message-flow-edge-node-birth-publish-phid-wait-online, -wait-timestamp).
void TstSparkplugPayload::hostState_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("online");
    QTest::addColumn<quint64>("timestamp");

    QTest::newRow("online") << QByteArray(R"({"online":true,"timestamp":1700000000123})") << true
                            << true << kT;
    QTest::newRow("offline, with more keys")
        << QByteArray(R"({"timestamp":1700000000124,"online":false,"bdSeq":3})") << true << false
        << kT + 1;
    QTest::newRow("the old plain text") << QByteArray("ONLINE") << false << false << quint64(0);
    QTest::newRow("online as text")
        << QByteArray(R"({"online":"true","timestamp":1})") << false << false << quint64(0);
    QTest::newRow("no timestamp") << QByteArray(R"({"online":true})") << false << false
                                  << quint64(0);
    QTest::newRow("negative timestamp")
        << QByteArray(R"({"online":true,"timestamp":-1})") << false << false << quint64(0);
    QTest::newRow("fractional timestamp")
        << QByteArray(R"({"online":true,"timestamp":1.5})") << false << false << quint64(0);
    QTest::newRow("oversized") << QByteArray(R"({"online":true,"timestamp":1,"x":")") +
                                      QByteArray(5000, 'a') + "\"}"
                               << false << false << quint64(0);
}

void TstSparkplugPayload::hostState() {
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    QFETCH(bool, online);
    QFETCH(quint64, timestamp);
    const std::optional<HostState> state = decodeState(json);
    QCOMPARE(bool(state), read);
    if (state)
        QVERIFY(*state == (HostState{online, timestamp}));
}

// tck-id-topic-structure, -topic-structure-namespace-a, -valid-group-id,
// -valid-edge-node-id, -device-id-associated-message-types,
// -device-id-non-associated-message-types.
void TstSparkplugPayload::topics() {
    QCOMPARE(topic(MessageType::NBIRTH, "korvane", "norte-1"),
             QByteArray("spBv1.0/korvane/NBIRTH/norte-1"));
    QCOMPARE(topic(MessageType::DDATA, "korvane", "norte-1", "PLC"),
             QByteArray("spBv1.0/korvane/DDATA/norte-1/PLC"));
    QCOMPARE(stateTopic("scada"), QByteArray("spBv1.0/STATE/scada"));
    QVERIFY(topic(MessageType::NDATA, "korvane", "norte-1", "PLC").isEmpty());
    QVERIFY(topic(MessageType::DCMD, "korvane", "norte-1").isEmpty());
    for (const char *bad : {"", "a+b", "a/b", "a#"}) {
        QVERIFY(!validId(bad));
        QVERIFY(topic(MessageType::NBIRTH, bad, "n").isEmpty());
    }
}

QTEST_GUILESS_MAIN(TstSparkplugPayload)
#include "tst_sparkplug_payload.moc"
