/*
 * Converts settings text between bytes and QString, as UTF-8 or Windows-1252. The 1252 path maps
 * byte by byte: bytes below 0x80 and from 0xA0 keep their value as a code point, and bytes
 * 0x80..0x9F go through kHighControls. Encoding reverses this and writes '?' for a character with
 * no byte; canEncode lets a caller find such characters first.
 */
#include "settings/TextEncoding.h"

#include <QStringDecoder>
#include <array>
#include <optional>

namespace TextEncoding {
namespace {

// Code points of bytes 0x80..0x9F in Windows-1252. The five bytes the code
// page leaves undefined keep their own value, so that any file survives a
// read-write cycle byte for byte.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::optional<char> toWindows1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    // A linear search of the 32 entries; the index gives the byte, so entry i encodes as 0x80 + i.
    for (size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

bool isValidUtf8(const QByteArray &bytes) {
    // Stateless, so the whole array is checked at once; the decoded text is only needed to set the
    // error flag.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decode(const QByteArray &bytes, Encoding encoding) {
    if (encoding == Encoding::Utf8)
        return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0)
            text.append(QChar(kHighControls[b - 0x80]));
        else
            text.append(QChar(static_cast<char16_t>(b)));
    }
    return text;
}

QByteArray encode(const QString &text, Encoding encoding) {
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text)
        bytes.append(toWindows1252(c.unicode()).value_or('?'));
    return bytes;
}

bool canEncode(const QString &text, Encoding encoding) {
    if (encoding == Encoding::Utf8)
        return true;
    for (const QChar c : text)
        if (!toWindows1252(c.unicode()))
            return false;
    return true;
}

} // namespace TextEncoding
