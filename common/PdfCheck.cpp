/*
 * Checks that a PDF is whole by reading its last kilobyte: it must end in "%%EOF", and the offset
 * after the last "startxref" must land, inside the file, on the word "xref".
 */
#include "common/PdfCheck.h"

#include <QFile>

namespace PdfCheck {

bool isWhole(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 64)
        return false;
    const qint64 size = file.size();
    const qint64 tailAt = std::max<qint64>(0, size - 1024);
    if (!file.seek(tailAt))
        return false;
    const QByteArray tail = file.readAll().trimmed();
    if (!tail.endsWith("%%EOF"))
        return false;
    const qsizetype at = tail.lastIndexOf("startxref");
    if (at < 0)
        return false;
    bool ok = false;
    // Skips the 9 letters of "startxref" and cuts off the 5 of "%%EOF". For example,
    // "startxref\n1234\n%%EOF" keeps "\n1234\n", which trims to 1234.
    const qint64 offset = tail.mid(at + 9, tail.size() - at - 9 - 5).trimmed().toLongLong(&ok);
    if (!ok || offset <= 0 || offset >= size || !file.seek(offset))
        return false;
    return file.read(4) == "xref";
}

} // namespace PdfCheck
