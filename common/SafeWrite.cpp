/*
 * Replaces files whole or not at all. Replacement first resolves links to the real file. It then
 * creates a hidden, marked temporary file beside that file, gives it the old file's owner, group
 * and mode, and writes every byte. Finally it syncs and closes the temporary file, renames it over
 * the real file and syncs the folder. Every failure goes through fail(), which keeps errno and
 * removes the temporary file. The destructor does the same unless commit() or discard() has set
 * m_done. causeText() puts errno values in the operator's words, and removeLeftovers() clears old
 * temporary files that isLeftoverOf() recognises.
 */
#include "common/SafeWrite.h"

#include "common/WriteAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace SafeWrite {
namespace {

// The process's umask, read without changing it (umask() would, for a
// moment, for every thread).
mode_t currentUmask() {
    // Reads the mask from the kernel's per-process status file. An unreadable file, or one with no
    // parsable "Umask:" line, falls back to 022.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // Parsed as octal: "0022" gives 18, the permission bits a new file loses.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    return 022;
}

// Syncs the folder's entry list so that the rename itself reaches the disk. Failures to open or
// sync the folder are ignored, because the file's data was already synced.
void syncFolder(const QString &file) {
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Part of every temporary name. create() builds names with it and isLeftoverOf() matches them, so
// both must stay in step.
constexpr char kMarker[] = ".korvane-tmp-";

// The file a name stands for: a link is followed (to its end, or to the
// file it names when that does not exist yet), so that the new file is made
// beside the real one and the link stays a link. A link that may not be
// followed stops the way, with its cause.
struct Resolution {
    QString real;
    // Empty when every link on the way may be followed.
    QString refusal;
};

Resolution resolve(const QString &target) {
    QFileInfo info(target);
    // symLinkTarget() gives an absolute path, so a relative link is taken from its own folder.
    // untrustedLink() checks each link before its target is followed.
    for (int hops = 0; info.isSymLink(); ++hops) {
        // After 16 links have been followed, a 17th link fails with the text for ELOOP.
        if (hops == 16)
            return {info.filePath(), causeText(ELOOP)};
        const QString why = WriteAccess::untrustedLink(info.absoluteFilePath());
        if (!why.isEmpty())
            return {info.filePath(), why};
        info.setFile(info.symLinkTarget());
    }
    // No link is left, so this is the file to replace, whether it exists yet or not.
    return {info.filePath(), {}};
}

// The new file takes the old one's owner (when allowed), group and mode.
void keepOwnerGroupAndMode(int fd, const struct stat &old) {
    // Tries the old owner and group first, which usually needs privilege. Failing that, it sets
    // only the group, which succeeds when this user belongs to it.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, uid_t(-1), old.st_gid) != 0) {
        // Not a member of the file's group: the new file keeps this user's.
    }
    ::fchmod(fd, old.st_mode & 07777); // after fchown, which may clear set-id bits
}

} // namespace

// Common errno values get fixed operator text, and 0 (no errno recorded) reads as unknown. Any
// other value uses the C library's message, decoded from the local encoding.
QString causeText(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("No hay espacio en el disco");
    case EFBIG:
        return QStringLiteral("El archivo supera el tamaño máximo permitido");
    case EACCES:
    case EPERM:
        return QStringLiteral("No tiene permiso para escribir en esa carpeta");
    case EROFS:
        return QStringLiteral("El disco es de solo lectura");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("La carpeta no existe");
    case EIO:
        return QStringLiteral("Error de lectura o escritura en el disco");
    case ELOOP:
        return QStringLiteral("El nombre lleva a demasiados enlaces seguidos");
    case 0:
        return QStringLiteral("Error desconocido");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString failureText(const QString &path, int error) {
    return QStringLiteral("No se pudo escribir el archivo %1: %2.").arg(path, causeText(error));
}

// The link chain is resolved once, here. create() and commit() both use m_real, so a link that
// changes later does not move the write.
Replacement::Replacement(QString target) : m_target(std::move(target)) {
    Resolution resolved = resolve(m_target);
    m_real = std::move(resolved.real);
    m_refusal = std::move(resolved.refusal);
}

QString Replacement::errorText() const {
    return QStringLiteral("No se pudo escribir el archivo %1: %2.").arg(m_target, cause());
}

Replacement::~Replacement() {
    if (!m_done)
        discard();
}

// Every error path ends here, so the temporary file never outlives a failure. It returns false so
// that callers can return its result directly.
bool Replacement::fail(int error) {
    m_error = error;
    discard();
    return false;
}

bool Replacement::open(int newFileMode) {
    return create(newFileMode, false);
}

bool Replacement::openWithMode(int mode) {
    return create(mode, true);
}

// Builds "<folder>/.<name>.korvane-tmp-XXXXXX". mkostemp replaces the six X's and creates the file
// exclusively with mode 0600, so the intended mode has to be applied afterwards.
bool Replacement::create(int mode, bool forced) {
    if (linkRefused()) {
        m_error = ELOOP;
        return false;
    }
    const QFileInfo real(m_real);
    QByteArray name = QFile::encodeName(real.absolutePath() + QStringLiteral("/.") +
                                        real.fileName() + QLatin1String(kMarker) +
                                        QStringLiteral("XXXXXX"));
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return false;
    }
    m_temporary = QFile::decodeName(name);
    struct stat old {};
    const bool replacing = ::stat(QFile::encodeName(m_real).constData(), &old) == 0;
    // The mode is chosen in this order: a forced mode, then the existing file's attributes, then
    // newFileMode when it is not -1, then 0666 minus the umask. With a umask of 022, that last
    // case gives 0644.
    if (forced)
        ::fchmod(m_fd, mode_t(mode));
    else if (replacing)
        keepOwnerGroupAndMode(m_fd, old);
    else if (mode >= 0)
        ::fchmod(m_fd, mode_t(mode));
    else
        ::fchmod(m_fd, 0666 & ~currentUmask());
    return true;
}

bool Replacement::write(const QByteArray &bytes) {
    return write(bytes.constData(), bytes.size());
}

// A call after an earlier failure returns false and keeps the first error. The loop retries on
// EINTR, fails on any other error or on a zero-byte write, and after a partial write moves data
// forward and shrinks size.
bool Replacement::write(const char *data, qint64 size) {
    if (m_fd < 0)
        return m_error ? false : fail(EBADF);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        if (n == 0)
            return fail(ENOSPC);
        data += n;
        size -= n;
    }
    return true;
}

bool Replacement::commit() {
    // Without a temporary name, open() never succeeded and there is nothing to commit.
    if (m_temporary.isEmpty())
        return m_error ? false : fail(EBADF);
    if (m_fd < 0) {
        // Written by someone else under the temporary name.
        m_fd = ::open(QFile::encodeName(m_temporary).constData(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return fail(errno);
    }
    // Errors of delayed writes show here, not in write().
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return fail(errno);
    const int fd = m_fd;
    // m_fd is cleared before close() so that fail() and discard() never close the same descriptor
    // a second time.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return fail(errno);
    if (::rename(QFile::encodeName(m_temporary).constData(),
                 QFile::encodeName(m_real).constData()) != 0)
        return fail(errno);
    // Once the rename succeeds the target has been replaced, and m_done stops discard() from
    // unlinking anything. The folder sync cannot make the commit fail.
    m_done = true;
    syncFolder(m_real);
    return true;
}

void Replacement::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty() && !m_done)
        ::unlink(QFile::encodeName(m_temporary).constData());
    // Makes the destructor's discard a no-op from now on.
    m_done = true;
}

// Stops at the first failing step, where fail() has already removed the temporary file. *error is
// 0 on success.
bool writeWhole(const QString &target, const QByteArray &bytes, int *error) {
    Replacement file(target);
    const bool ok = file.open() && file.write(bytes) && file.commit();
    if (error)
        *error = ok ? 0 : file.error();
    return ok;
}

// Guesses in this order. ENOSPC when under 64 KiB is free to unprivileged users in the folder.
// EFBIG when the file is within 64 KiB of the soft RLIMIT_FSIZE: with a 1 MiB limit, any file of
// 983040 bytes or more. EIO otherwise.
int likelyCause(const QString &path) {
    struct statvfs fs {};
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::statvfs(folder.constData(), &fs) == 0 && fs.f_bavail * fs.f_frsize < 64 * 1024)
        return ENOSPC;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        QFileInfo(path).size() >= qint64(limit.rlim_cur) - 64 * 1024)
        return EFBIG;
    return EIO;
}

bool isLeftoverOf(const QString &fileName, const QString &targetName) {
    const QString head = u'.' + targetName + QLatin1String(kMarker);
    // The name must be exactly the head plus the six characters mkostemp put in place of XXXXXX.
    // For "a.ini" that is, for example, ".a.ini.korvane-tmp-Ab12Cd".
    if (fileName.size() != head.size() + 6 || !fileName.startsWith(head))
        return false;
    for (qsizetype i = head.size(); i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        if (!(c.isDigit() || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

void removeLeftovers(const QString &target) {
    // Follows links the same way create() does, so it searches the folder where temporary files
    // are made. If any link is refused, nothing is touched.
    const Resolution resolved = resolve(target);
    if (!resolved.refusal.isEmpty())
        return;
    const QFileInfo info(resolved.real);
    // Names looked at and removed inside the folder as opened, so that a
    // link put in the way of the folder's path meanwhile changes nothing.
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    DIR *entries = ::fdopendir(folder);
    if (!entries) {
        ::close(folder);
        return;
    }
    const time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(entries)) {
        if (!isLeftoverOf(QFile::decodeName(entry->d_name), info.fileName()))
            continue;
        struct stat st {};
        // Removes only regular files, without following links, whose last modification is older
        // than kLeftoverAgeSeconds.
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && now - st.st_mtime > kLeftoverAgeSeconds)
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries); // closes folder too
}

} // namespace SafeWrite
