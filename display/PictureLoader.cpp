/*
 * Decodes a picture file into a QPixmap with the decoder fixed by its extension, and turns each
 * refusal or failure into an AppError. PictureCache keeps the results by path. get() reuses an
 * entry only while the file still has the size and modification time it had when decoded, and
 * calls load() otherwise.
 */
#include "display/PictureLoader.h"

#include "common/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace PictureLoader {
namespace {

QByteArray formatFor(const QString &suffix) {
    const QString ext = suffix.toLower();
    // Both JPEG spellings go to the one "jpeg" decoder, and the other known extensions serve as
    // decoder names as they stand.
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return "jpeg";
    if (ext == QLatin1String("png") || ext == QLatin1String("gif") || ext == QLatin1String("bmp") ||
        ext == QLatin1String("ico"))
        return ext.toLatin1();
    return {};
}

QString cannotOpen(const QString &path, const QString &reason) {
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason);
}

} // namespace

QPixmap load(const QString &path) {
    const QString suffix = QFileInfo(path).suffix();
    const QString ext = suffix.toLower();
    if (ext == QLatin1String("emf") || ext == QLatin1String("wmf"))
        throw AppError(QStringLiteral("Unknown picture file extension (.%1): los metarchivos de "
                                      "Windows no se pueden mostrar en este sistema, use PNG o JPG")
                           .arg(suffix));
    const QByteArray format = formatFor(suffix);
    if (format.isEmpty())
        throw AppError(QStringLiteral("Unknown picture file extension (.%1)").arg(suffix));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(cannotOpen(path, file.errorString()));
    // With the format given, the content is decoded as the extension says. A file whose bytes are
    // another format fails here with the reader's error.
    QImageReader reader(&file, format);
    const QImage image = reader.read();
    if (image.isNull())
        throw AppError(cannotOpen(path, reader.errorString()));
    return QPixmap::fromImage(image);
}

} // namespace PictureLoader

QPixmap PictureCache::get(const QString &path) {
    const QFileInfo info(path);
    // -1 marks a missing file, and a cached entry never matches it, so load() runs and throws.
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    auto it = m_entries.find(path);
    if (it != m_entries.end() && size >= 0 && it->fileSize == size && it->modified == modified)
        return it->picture;
    QPixmap picture = PictureLoader::load(path);
    // Reached only when load() returned, so a failure leaves any older entry in place. insert
    // replaces an existing entry for the path.
    m_entries.insert(path, Entry{size, modified, picture});
    return picture;
}
