#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kLockName = "PROGRAM_NAME";
// Never waits (a FIFO), never follows a link, never takes a terminal.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// What stands at the lock's path instead of a plain file, as the operator
// reads it.
QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return QStringLiteral("una tubería con nombre (FIFO)");
    if (S_ISDIR(mode))
        return QStringLiteral("una carpeta");
    if (S_ISSOCK(mode))
        return QStringLiteral("un socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("un dispositivo");
    return QStringLiteral("un archivo especial");
}

QString refusal(const QString &path, const QString &kind) {
    return QStringLiteral("Korvane Direct no puede comprobar si ya se está ejecutando: en %1 "
                          "debería estar su archivo de bloqueo y hay %2. Otra cuenta pudo "
                          "haberlo puesto ahí para impedir que el programa arranque. Bórrelo (o "
                          "pida al administrador que lo borre) y vuelva a iniciar el programa.")
        .arg(QDir::toNativeSeparators(path), kind);
}

// Opens the lock file, making it when there is none. -1 with errno set
// when it cannot; ELOOP when a link stands there.
int openLockFile(const QByteArray &path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // An existing file, whoever made it: no O_CREAT (see the header).
        int fd = ::open(path.constData(), O_RDONLY | kOpenFlags);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
        if (fd >= 0) {
            // Whatever the umask: the next operator's copy must open it too.
            ::fchmod(fd, 0666);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        // Made by another copy in between (or a link planted): open that.
    }
    return -1;
}

} // namespace

SingleInstance::~SingleInstance() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SingleInstance::lockFolder(const QString &exeDir) {
    // Only a link root made, in a folder nobody else may change: any other
    // account could point one anywhere. Where its folder is not there (a
    // system that does not make it at boot), the temporary folder still
    // keeps a second copy off the port and the log.
    const QString run = exeDir + QStringLiteral("/run");
    struct stat link {};
    struct stat dir {};
    struct stat target {};
    if (::lstat(QFile::encodeName(run).constData(), &link) == 0 && S_ISLNK(link.st_mode) &&
        link.st_uid == 0 && ::stat(QFile::encodeName(exeDir).constData(), &dir) == 0 &&
        dir.st_uid == 0 && (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
        ::stat(QFile::encodeName(run).constData(), &target) == 0 && S_ISDIR(target.st_mode))
        return run;
    return QDir::tempPath();
}

QString SingleInstance::lockPath(const QString &exeDir) {
    return lockFolder(exeDir) + u'/' + QLatin1String(kLockName);
}

QString SingleInstance::lockPath() {
    return QDir::tempPath() + u'/' + QLatin1String(kLockName);
}

SingleInstance::Outcome SingleInstance::acquire(const QString &lockFolder) {
    if (m_fd >= 0)
        return Outcome::Alone;
    const QString path = lockFolder + u'/' + QLatin1String(kLockName);
    const int fd = openLockFile(QFile::encodeName(path));
    if (fd < 0) {
        if (errno == ELOOP) {
            m_refusal = refusal(path, QStringLiteral("un enlace simbólico"));
            return Outcome::Refused;
        }
        return Outcome::Alone; // cannot make the lock: go on as the only copy
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_refusal = refusal(path, kindOf(st.st_mode));
        ::close(fd);
        return Outcome::Refused;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd; // held until this process ends
        return Outcome::Alone;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return heldElsewhere ? Outcome::OtherCopy : Outcome::Alone;
}

bool SingleInstance::isHeld(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | kOpenFlags);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
