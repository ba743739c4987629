#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

// What a Sparkplug B message carries, free of its wire form: metrics with
// their datatype, value (or null), time, history flag and properties, inside a
// payload with its own time and sequence number.
namespace Sparkplug {

// The datatype codes of the Sparkplug B payload definition.
enum class DataType : quint32 {
    Unknown = 0,
    Int8 = 1,
    Int16 = 2,
    Int32 = 3,
    Int64 = 4,
    UInt8 = 5,
    UInt16 = 6,
    UInt32 = 7,
    UInt64 = 8,
    Float = 9,
    Double = 10,
    Boolean = 11,
    String = 12,
    DateTime = 13,
    Text = 14,
    UUID = 15,
    DataSet = 16,
    Bytes = 17,
    File = 18,
    Template = 19,
    PropertySet = 20,
    PropertySetList = 21,
    Int8Array = 22,
    Int16Array = 23,
    Int32Array = 24,
    Int64Array = 25,
    UInt8Array = 26,
    UInt16Array = 27,
    UInt32Array = 28,
    UInt64Array = 29,
    FloatArray = 30,
    DoubleArray = 31,
    BooleanArray = 32,
    StringArray = 33,
    DateTimeArray = 34,
};

// A code of the table above other than Unknown.
bool isDefined(quint32 code);
// The datatypes this station writes and reads: single values, no data sets,
// templates, arrays or nested property sets.
bool isScalar(DataType type);

// A value, or null (std::monostate). Which alternative a datatype takes:
// signed integers qint64, unsigned ones and DateTime quint64, Float and Double
// double, Boolean bool, String, Text and UUID QString, Bytes and File
// QByteArray.
using Value = std::variant<std::monostate, bool, qint64, quint64, double, QString, QByteArray>;

inline bool isNull(const Value &v) {
    return std::holds_alternative<std::monostate>(v);
}

struct PropertyValue {
    DataType type = DataType::Unknown;
    Value value;
    bool operator==(const PropertyValue &) const = default;
};

// Keys in the order they are written; a key appears once.
using PropertySet = std::vector<std::pair<QString, PropertyValue>>;

// The quality codes of the "Quality" property (an Int32).
enum class Quality : qint32 { Bad = 0, Good = 192, Stale = 500 };

inline const QString kEngUnit = QStringLiteral("engUnit");
inline const QString kQuality = QStringLiteral("Quality");

inline PropertyValue engUnit(const QString &unit) {
    return {DataType::String, Value(unit)};
}
inline PropertyValue quality(Quality q) {
    return {DataType::Int32, Value(qint64(q))};
}

struct Metric {
    QString name; // empty: the metric goes by its alias alone
    std::optional<quint64> alias;
    DataType type = DataType::Unknown; // Unknown only in what a host sent without one
    Value value;
    std::optional<quint64> timestamp; // ms since 1970, UTC
    bool historical = false;
    PropertySet properties;
    bool operator==(const Metric &) const = default;
};

struct Payload {
    std::optional<quint64> timestamp; // ms since 1970, UTC
    std::optional<quint64> seq;       // none in NDEATH and in a host's commands
    std::vector<Metric> metrics;
    bool operator==(const Payload &) const = default;
};

} // namespace Sparkplug
