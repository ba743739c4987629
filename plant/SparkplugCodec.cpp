/*
 * Converts between the station's Sparkplug payload structures and their protobuf wire form. encode
 * passes each metric through putMetric, putValue and putProperties, checking the value against its
 * datatype and range before it sets the matching protobuf oneof field. decode bounds the message
 * size, the metric count and the name lengths by Limits. It then maps each metric back through
 * readMetric, declaredType, readValue and readProperties. The first failure rejects the whole
 * message and, when why is given, leaves a Spanish reason naming the metric.
 */
#include "plant/SparkplugCodec.h"

#include "plant/SparkplugPayload.pb.h"

#include <QStringDecoder>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace Sparkplug {

namespace pb = korvane::sparkplug;

namespace {

void fail(QString *why, const QString &text) {
    if (why)
        *why = text;
}

// Names a metric for error text by its name, else by its alias, else by its 1-based position. For
// example, index 2 with neither name nor alias gives n.º 3.
QString label(const Metric &m, int index) {
    if (!m.name.isEmpty())
        return QStringLiteral("«%1»").arg(m.name);
    if (m.alias)
        return QStringLiteral("alias %1").arg(*m.alias);
    return QStringLiteral("n.º %1").arg(index + 1);
}

std::string utf8(const QString &s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

// ---- Writing ----------------------------------------------------------------

template <class Msg> constexpr bool kHasBytes = requires(Msg m) {
    m.set_bytes_value(std::string());
};

// Writes v into the oneof of m as datatype t takes it; false, with the reason
// in err, when v is not of that kind or out of its range.
template <class Msg> bool putValue(Msg &m, DataType t, const Value &v, QString &err) {
    // Each error lambda stores its text in err and returns false, so every case can fail with a
    // single return.
    auto wrongKind = [&] {
        err = QStringLiteral("el valor no es del tipo %1").arg(quint32(t));
        return false;
    };
    auto outOfRange = [&] {
        err = QStringLiteral("valor fuera del rango del tipo %1").arg(quint32(t));
        return false;
    };
    switch (t) {
    case DataType::Int8:
    case DataType::Int16:
    case DataType::Int32: {
        const qint64 *i = std::get_if<qint64>(&v);
        if (!i)
            return wrongKind();
        const qint64 lo = t == DataType::Int8 ? -128 : t == DataType::Int16 ? -32768 : INT32_MIN;
        const qint64 hi = t == DataType::Int8 ? 127 : t == DataType::Int16 ? 32767 : INT32_MAX;
        // For example, Int8 with 200 fails here. Int8 with -1 passes and is stored as 4294967295.
        if (*i < lo || *i > hi)
            return outOfRange();
        // Signed values travel in the unsigned 32-bit field, two's complement.
        m.set_int_value(quint32(qint32(*i)));
        return true;
    }
    case DataType::Int64: {
        const qint64 *i = std::get_if<qint64>(&v);
        if (!i)
            return wrongKind();
        // The signed value is stored as its two's complement bit pattern in the unsigned 64-bit
        // field.
        m.set_long_value(quint64(*i));
        return true;
    }
    case DataType::UInt8:
    case DataType::UInt16:
    case DataType::UInt32: {
        const quint64 *u = std::get_if<quint64>(&v);
        if (!u)
            return wrongKind();
        const quint64 hi = t == DataType::UInt8 ? 255 : t == DataType::UInt16 ? 65535 : UINT32_MAX;
        if (*u > hi)
            return outOfRange();
        m.set_int_value(quint32(*u));
        return true;
    }
    case DataType::UInt64:
    case DataType::DateTime: {
        const quint64 *u = std::get_if<quint64>(&v);
        if (!u)
            return wrongKind();
        m.set_long_value(*u);
        return true;
    }
    case DataType::Float: {
        const double *d = std::get_if<double>(&v);
        if (!d)
            return wrongKind();
        // Infinities and NaN pass through, and only finite magnitudes above FLT_MAX, such as 1e39,
        // are rejected. A value inside the range can still lose precision when narrowed to float.
        if (std::isfinite(*d) && std::fabs(*d) > FLT_MAX)
            return outOfRange();
        m.set_float_value(float(*d));
        return true;
    }
    case DataType::Double: {
        const double *d = std::get_if<double>(&v);
        if (!d)
            return wrongKind();
        m.set_double_value(*d);
        return true;
    }
    case DataType::Boolean: {
        const bool *b = std::get_if<bool>(&v);
        if (!b)
            return wrongKind();
        m.set_boolean_value(*b);
        return true;
    }
    case DataType::String:
    case DataType::Text:
    case DataType::UUID: {
        const QString *s = std::get_if<QString>(&v);
        if (!s)
            return wrongKind();
        m.set_string_value(utf8(*s));
        return true;
    }
    case DataType::Bytes:
    case DataType::File:
        // kHasBytes lets one template serve message types with or without a bytes field. For a
        // type without one, Bytes and File fall through to the unsupported-type error.
        if constexpr (kHasBytes<Msg>) {
            const QByteArray *b = std::get_if<QByteArray>(&v);
            if (!b)
                return wrongKind();
            m.set_bytes_value(std::string(b->constData(), size_t(b->size())));
            return true;
        }
        [[fallthrough]];
    default:
        err = QStringLiteral("tipo de dato %1 no admitido").arg(quint32(t));
        return false;
    }
}

// Keys and values are appended in step, so the two repeated fields keep the same length, which is
// the rule readProperties checks. A null property must still have a scalar type.
bool putProperties(pb::Payload::PropertySet &out, const PropertySet &in, QString &err) {
    for (const auto &[key, property] : in) {
        pb::Payload::PropertyValue *pv = out.add_values();
        out.add_keys(utf8(key));
        pv->set_type(quint32(property.type));
        if (isNull(property.value)) {
            if (!isScalar(property.type)) {
                err = QStringLiteral("propiedad «%1»: tipo de dato %2 no admitido")
                          .arg(key)
                          .arg(quint32(property.type));
                return false;
            }
            pv->set_is_null(true);
        } else if (!putValue(*pv, property.type, property.value, err)) {
            err = QStringLiteral("propiedad «%1»: %2").arg(key, err);
            return false;
        }
    }
    return true;
}

// A Birth needs a name, and every other form needs a name or an alias. The datatype is written for
// every form except Data.
bool putMetric(pb::Payload::Metric &out, const Metric &m, Form form, QString &err) {
    if (form == Form::Birth && m.name.isEmpty()) {
        err = QStringLiteral("sin nombre en un nacimiento");
        return false;
    }
    if (m.name.isEmpty() && !m.alias) {
        err = QStringLiteral("sin nombre ni alias");
        return false;
    }
    if (!isScalar(m.type)) {
        err = QStringLiteral("tipo de dato %1 no admitido").arg(quint32(m.type));
        return false;
    }
    // Data messages name a metric by its alias only; births give both.
    if (form == Form::Birth || !m.alias)
        out.set_name(utf8(m.name));
    if (m.alias)
        out.set_alias(*m.alias);
    if (m.timestamp)
        out.set_timestamp(*m.timestamp);
    if (form != Form::Data)
        out.set_datatype(quint32(m.type));
    if (m.historical)
        out.set_is_historical(true);
    if (isNull(m.value))
        out.set_is_null(true);
    else if (!putValue(out, m.type, m.value, err))
        return false;
    if (!m.properties.empty() && !putProperties(*out.mutable_properties(), m.properties, err))
        return false;
    return true;
}

// ---- Reading ----------------------------------------------------------------

std::optional<QString> fromUtf8(const std::string &s) {
    // The Stateless flag makes each call decode on its own. Any invalid or truncated UTF-8
    // sequence sets hasError, so the whole string yields nothing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(s.data(), qsizetype(s.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A signed value of fewer than 32 bits, sent sign-extended or not.
std::optional<qint64> narrowSigned(quint32 raw, int bits) {
    // For 8 bits, the raw value 0xFFFFFF80 is sign-extended -128 and passes the first test. The
    // raw value 0x80, sent without extension, fails that test but is below 256, so it becomes 128
    // - 256 = -128. The raw value 0x100 fails both tests.
    const qint32 wide = qint32(raw);
    const qint64 lo = -(qint64(1) << (bits - 1));
    const qint64 hi = (qint64(1) << (bits - 1)) - 1;
    if (wide >= lo && wide <= hi)
        return wide;
    if (raw < (quint32(1) << bits)) // the low bits alone, not extended
        return qint64(raw) - (qint64(1) << bits);
    return std::nullopt;
}

// The value of m's oneof as datatype t reads it; nothing, with the reason in
// err, when the field is not the one t travels in, or out of t's range. With
// t Unknown (a host's metric sent without datatype) the value is taken as it
// travelled.
template <class Msg> std::optional<Value> readValue(const Msg &m, DataType t, QString &err) {
    // With Unknown, integers come back unsigned and a float widens to double, since no declared
    // type says how to read them.
    const auto which = m.value_case();
    auto wrongField = [&]() -> std::optional<Value> {
        err = QStringLiteral("el valor no viaja como el tipo %1").arg(quint32(t));
        return std::nullopt;
    };
    auto outOfRange = [&]() -> std::optional<Value> {
        err = QStringLiteral("valor fuera del rango del tipo %1").arg(quint32(t));
        return std::nullopt;
    };
    switch (t) {
    case DataType::Unknown:
        switch (which) {
        case Msg::kIntValue:
            return Value(quint64(m.int_value()));
        case Msg::kLongValue:
            return Value(quint64(m.long_value()));
        case Msg::kFloatValue:
            return Value(double(m.float_value()));
        case Msg::kDoubleValue:
            return Value(m.double_value());
        case Msg::kBooleanValue:
            return Value(m.boolean_value());
        case Msg::kStringValue:
            if (auto s = fromUtf8(m.string_value()))
                return Value(*s);
            err = QStringLiteral("texto que no es UTF-8");
            return std::nullopt;
        default:
            if constexpr (kHasBytes<Msg>) {
                if (which == Msg::kBytesValue) {
                    const std::string &b = m.bytes_value();
                    return Value(QByteArray(b.data(), qsizetype(b.size())));
                }
            }
            err = QStringLiteral("valor de un tipo no admitido");
            return std::nullopt;
        }
    case DataType::Int8:
    case DataType::Int16:
        if (which != Msg::kIntValue)
            return wrongField();
        if (auto i = narrowSigned(m.int_value(), t == DataType::Int8 ? 8 : 16))
            return Value(*i);
        return outOfRange();
    case DataType::Int32:
        if (which != Msg::kIntValue)
            return wrongField();
        // Every 32-bit pattern is a valid Int32, so no range check is needed, only
        // reinterpretation as signed.
        return Value(qint64(qint32(m.int_value())));
    case DataType::Int64:
        if (which != Msg::kLongValue)
            return wrongField();
        return Value(qint64(m.long_value()));
    case DataType::UInt8:
    case DataType::UInt16:
    case DataType::UInt32: {
        if (which != Msg::kIntValue)
            return wrongField();
        // int_value is already 32 bits wide, so UInt32 always passes, and only UInt8 and UInt16
        // can be out of range.
        const quint32 hi = t == DataType::UInt8 ? 255 : t == DataType::UInt16 ? 65535 : UINT32_MAX;
        if (m.int_value() > hi)
            return outOfRange();
        return Value(quint64(m.int_value()));
    }
    case DataType::UInt64:
    case DataType::DateTime:
        if (which != Msg::kLongValue)
            return wrongField();
        return Value(quint64(m.long_value()));
    case DataType::Float:
        if (which != Msg::kFloatValue)
            return wrongField();
        return Value(double(m.float_value()));
    case DataType::Double:
        if (which != Msg::kDoubleValue)
            return wrongField();
        return Value(m.double_value());
    case DataType::Boolean:
        if (which != Msg::kBooleanValue)
            return wrongField();
        return Value(m.boolean_value());
    case DataType::String:
    case DataType::Text:
    case DataType::UUID:
        if (which != Msg::kStringValue)
            return wrongField();
        if (auto s = fromUtf8(m.string_value()))
            return Value(*s);
        err = QStringLiteral("texto que no es UTF-8");
        return std::nullopt;
    case DataType::Bytes:
    case DataType::File:
        if constexpr (kHasBytes<Msg>) {
            if (which != Msg::kBytesValue)
                return wrongField();
            const std::string &b = m.bytes_value();
            return Value(QByteArray(b.data(), qsizetype(b.size())));
        }
        [[fallthrough]];
    default:
        err = QStringLiteral("tipo de dato %1 no admitido").arg(quint32(t));
        return std::nullopt;
    }
}

// The datatype a host declared: Unknown when it sent none, nothing when the
// code is outside the table or not one this station reads.
std::optional<DataType> declaredType(quint32 code, bool present, QString &err) {
    // A missing datatype is accepted as Unknown. A present code must be defined and also scalar.
    if (!present)
        return DataType::Unknown;
    if (!isDefined(code)) {
        err = QStringLiteral("tipo de dato desconocido (%1)").arg(code);
        return std::nullopt;
    }
    if (!isScalar(DataType(code))) {
        err = QStringLiteral("tipo de dato %1 no admitido").arg(code);
        return std::nullopt;
    }
    return DataType(code);
}

bool readProperties(const pb::Payload::PropertySet &in, PropertySet &out, const Limits &limits,
                    QString &err) {
    // Keys and values arrive as parallel arrays, so any mismatch in length rejects the whole set.
    if (in.keys_size() != in.values_size()) {
        err = QStringLiteral("%1 claves de propiedades para %2 valores")
                  .arg(in.keys_size())
                  .arg(in.values_size());
        return false;
    }
    if (in.keys_size() > limits.maxProperties) {
        err = QStringLiteral("más de %1 propiedades").arg(limits.maxProperties);
        return false;
    }
    for (int i = 0; i < in.keys_size(); ++i) {
        const std::string &rawKey = in.keys(i);
        const std::optional<QString> key = fromUtf8(rawKey);
        if (!key || rawKey.empty() || int(rawKey.size()) > limits.maxNameBytes) {
            err = QStringLiteral("clave de propiedad no válida");
            return false;
        }
        // Each new key is compared with every key already read, so a repeated key is rejected.
        for (const auto &[seen, unused] : out) {
            if (seen == *key) {
                err = QStringLiteral("propiedad «%1» repetida").arg(*key);
                return false;
            }
        }
        const pb::Payload::PropertyValue &pv = in.values(i);
        const std::optional<DataType> type = declaredType(pv.type(), pv.has_type(), err);
        if (!type) {
            err = QStringLiteral("propiedad «%1»: %2").arg(*key, err);
            return false;
        }
        // A null property keeps its declared type and a default Value.
        PropertyValue value{*type, {}};
        if (!pv.is_null()) {
            std::optional<Value> v = readValue(pv, *type, err);
            if (!v) {
                err = QStringLiteral("propiedad «%1»: %2").arg(*key, err);
                return false;
            }
            value.value = std::move(*v);
        }
        out.emplace_back(*key, std::move(value));
    }
    return true;
}

bool readMetric(const pb::Payload::Metric &in, Metric &out, const Limits &limits, QString &err) {
    // The name is checked as UTF-8 and its length is measured in raw bytes against maxNameBytes. A
    // present but empty name still counts as absent for the name-or-alias rule.
    if (in.has_name()) {
        const std::optional<QString> name = fromUtf8(in.name());
        if (!name || int(in.name().size()) > limits.maxNameBytes) {
            err = QStringLiteral("nombre no válido");
            return false;
        }
        out.name = *name;
    }
    if (in.has_alias())
        out.alias = in.alias();
    if (out.name.isEmpty() && !out.alias) {
        err = QStringLiteral("sin nombre ni alias");
        return false;
    }
    const std::optional<DataType> type = declaredType(in.datatype(), in.has_datatype(), err);
    if (!type)
        return false;
    out.type = *type;
    if (in.has_timestamp())
        out.timestamp = in.timestamp();
    out.historical = in.is_historical();
    if (!in.is_null()) {
        // A metric that is not marked null must carry some value field.
        if (in.value_case() == pb::Payload::Metric::VALUE_NOT_SET) {
            err = QStringLiteral("sin valor");
            return false;
        }
        std::optional<Value> v = readValue(in, *type, err);
        if (!v)
            return false;
        out.value = std::move(*v);
    }
    if (in.has_properties() && !readProperties(in.properties(), out.properties, limits, err))
        return false;
    return true;
}

} // namespace

// Metrics are encoded in order, and the first failure discards the whole message.
std::optional<QByteArray> encode(const Payload &payload, Form form, QString *why) {
    pb::Payload out;
    if (payload.timestamp)
        out.set_timestamp(*payload.timestamp);
    if (payload.seq)
        out.set_seq(*payload.seq);
    for (size_t i = 0; i < payload.metrics.size(); ++i) {
        const Metric &m = payload.metrics[i];
        QString err;
        if (!putMetric(*out.add_metrics(), m, form, err)) {
            fail(why, QStringLiteral("métrica %1: %2").arg(label(m, int(i)), err));
            return std::nullopt;
        }
    }
    std::string bytes;
    if (!out.SerializeToString(&bytes)) {
        fail(why, QStringLiteral("no se pudo codificar el mensaje"));
        return std::nullopt;
    }
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

std::optional<Payload> decode(const QByteArray &bytes, QString *why, const Limits &limits) {
    // The size limit is checked before parsing, so an oversized message is never handed to
    // protobuf.
    if (bytes.size() > limits.maxBytes) {
        fail(why, QStringLiteral("mensaje de %1 bytes, más de %2")
                      .arg(bytes.size())
                      .arg(limits.maxBytes));
        return std::nullopt;
    }
    pb::Payload in;
    if (!in.ParseFromArray(bytes.constData(), int(bytes.size()))) {
        fail(why, QStringLiteral("no es un mensaje Sparkplug B"));
        return std::nullopt;
    }
    // The metric count can only be known after parsing, so it is checked before any metric is
    // converted.
    if (in.metrics_size() > limits.maxMetrics) {
        fail(why, QStringLiteral("más de %1 métricas").arg(limits.maxMetrics));
        return std::nullopt;
    }
    Payload out;
    if (in.has_timestamp())
        out.timestamp = in.timestamp();
    if (in.has_seq())
        out.seq = in.seq();
    out.metrics.reserve(size_t(in.metrics_size()));
    for (int i = 0; i < in.metrics_size(); ++i) {
        Metric m;
        QString err;
        if (!readMetric(in.metrics(i), m, limits, err)) {
            // m may be partly filled when readMetric fails, so the label uses whatever name or
            // alias had been read, else the position.
            fail(why, QStringLiteral("métrica %1: %2").arg(label(m, i), err));
            return std::nullopt;
        }
        out.metrics.push_back(std::move(m));
    }
    return out;
}

// Only a true boolean value counts. A metric sent without a datatype qualifies only when its value
// travelled in the boolean field and so decoded as bool.
bool asksForRebirth(const Payload &payload) {
    for (const Metric &m : payload.metrics) {
        if (m.name == kRebirth && (m.type == DataType::Boolean || m.type == DataType::Unknown)) {
            const bool *b = std::get_if<bool>(&m.value);
            if (b && *b)
                return true;
        }
    }
    return false;
}

} // namespace Sparkplug
