/*
 * Answers which datatype codes are in the table and which of them the codec handles as single
 * values.
 */
#include "plant/SparkplugMetric.h"

namespace Sparkplug {

bool isDefined(quint32 code) {
    // A range test, so it rests on Int8 and DateTimeArray being the lowest and highest codes after
    // Unknown: 0 and 35 give false.
    return code >= quint32(DataType::Int8) && code <= quint32(DataType::DateTimeArray);
}

bool isScalar(DataType type) {
    switch (type) {
    case DataType::Int8:
    case DataType::Int16:
    case DataType::Int32:
    case DataType::Int64:
    case DataType::UInt8:
    case DataType::UInt16:
    case DataType::UInt32:
    case DataType::UInt64:
    case DataType::Float:
    case DataType::Double:
    case DataType::Boolean:
    case DataType::String:
    case DataType::DateTime:
    case DataType::Text:
    case DataType::UUID:
    case DataType::Bytes:
    case DataType::File:
        return true;
    default:
        return false;
    }
}

} // namespace Sparkplug
