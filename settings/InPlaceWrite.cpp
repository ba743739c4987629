/*
 * Writes a file over itself where it stands. Before that, it keeps a whole copy of the new bytes
 * elsewhere, so that a write stopped half-way can still be read. write puts the copy at the first
 * of copyPaths that accepts it, overwrites the file, and removes the copy through forget once the
 * file is flushed. recovered is the reader's side: it hands back a trusted copy of which the file
 * on disk is a strict beginning. All three find the copy under the same names, derived from the
 * file's absolute path.
 */
#include "settings/InPlaceWrite.h"

#include "common/SafeWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InPlaceWrite {
namespace {

// Truncates the existing file and writes the bytes, returning 0 or the errno of the first step
// that failed. Without O_CREAT a missing file fails instead of being made; fsync makes the content
// reach the disk before success is reported.
int overwrite(const QString &path, const QByteArray &bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // In blocks, as any writer may be stopped between two of them.
    constexpr qint64 kBlock = 16 * 1024;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, size_t(std::min(kBlock, bytes.size() - done)));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns zero bytes is taken as a full disk (ENOSPC), so the loop cannot
        // spin without progress.
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return error;
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

// A copy is trusted only from this user or the file's owner.
bool trusted(const QString &copy, const QString &path) {
    struct stat c {
    }, f{};
    // lstat, not stat: a symbolic link at the copy's place is refused rather than followed.
    if (::lstat(QFile::encodeName(copy).constData(), &c) != 0 || !S_ISREG(c.st_mode))
        return false;
    // When the file itself cannot be stat'ed, only a copy owned by this user is accepted.
    const bool ownerKnown = ::stat(QFile::encodeName(path).constData(), &f) == 0;
    return c.st_uid == ::geteuid() || (ownerKnown && c.st_uid == f.st_uid);
}

} // namespace

QStringList copyPaths(const QString &path) {
    // The file's name plus the first 16 hex digits of the SHA-1 of its absolute path, so two
    // Config.ini files in different folders get different copies.
    const QString name =
        QStringLiteral("korvane-%1-%2")
            .arg(QFileInfo(path).fileName(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(QFile::encodeName(QFileInfo(path).absoluteFilePath()),
                                              QCryptographicHash::Sha1)
                         .toHex()
                         .left(16)));
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return {state + QStringLiteral("/korvane/") + name, QStringLiteral("/var/tmp/") + name};
}

int write(const QString &path, const QByteArray &bytes, const QByteArray &old) {
    // The new content whole, somewhere the user may write, first.
    int error = EACCES;
    QString kept;
    // Each copy is replaced through SafeWrite, so it is whole or absent, after clearing what an
    // earlier stopped write left; error keeps the last failure.
    for (const QString &copy : copyPaths(path)) {
        QDir().mkpath(QFileInfo(copy).absolutePath());
        SafeWrite::removeLeftovers(copy);
        SafeWrite::Replacement file(copy);
        if (file.openWithMode(0600) && file.write(bytes) && file.commit()) {
            kept = copy;
            break;
        }
        error = file.error();
    }
    if (kept.isEmpty())
        return error; // without the copy a stop half-way would lose the file
    error = overwrite(path, bytes);
    if (error != 0) {
        // The old content back, when the disk lets it; else the copy stays
        // and readers take the new content from it.
        if (overwrite(path, old) == 0)
            QFile::remove(kept);
        return error;
    }
    // The copy goes only after every byte is written and flushed.
    forget(path);
    return 0;
}

std::optional<QByteArray> recovered(const QString &path, const QByteArray &bytes) {
    for (const QString &copy : copyPaths(path)) {
        if (!QFileInfo::exists(copy) || !trusted(copy, path))
            continue;
        QFile file(copy);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray whole = file.readAll();
        // The copy must be strictly longer than the file and start with its bytes; a file equal to
        // the copy is complete and is read as it is.
        if (whole.size() > bytes.size() && whole.startsWith(bytes))
            return whole;
    }
    return std::nullopt;
}

void forget(const QString &path) {
    for (const QString &copy : copyPaths(path))
        if (QFileInfo::exists(copy) && trusted(copy, path))
            QFile::remove(copy);
}

} // namespace InPlaceWrite
