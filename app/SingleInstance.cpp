#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the lock file, making it when there is none.
int openLockFile(const QByteArray &path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // An existing file, whoever made it: no O_CREAT (see the header).
        int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            // Whatever the umask: the next operator's copy must open it too.
            ::fchmod(fd, 0666);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        // Made by another copy in between: open that one.
    }
    return -1;
}

} // namespace

SingleInstance::~SingleInstance() {
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SingleInstance::lockPath() {
    return QDir::tempPath() + QStringLiteral("/PROGRAM_NAME");
}

bool SingleInstance::acquire() {
    if (m_fd >= 0)
        return true;
    const int fd = openLockFile(QFile::encodeName(lockPath()));
    if (fd < 0)
        return true; // cannot make the lock: go on as the only copy
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd; // held until this process ends
        return true;
    }
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldElsewhere;
}

bool SingleInstance::isHeld(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
