/*
 * Builds one line for the operator that says why a serial device did not open, testing the causes
 * in a fixed order and returning at the first that matches. The order is: a folder on the path
 * cannot be searched, the device is missing, the effective user may not read and write it, then a
 * lock file in the given folders. The lock file is named after the device and read for the process
 * that wrote it. When no cause is found the text asks the operator to check the port by hand.
 */
#include "device/PortFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PortFailure {
namespace {

// The effective user's login name, or its numeric uid when the system has no entry for it.
QString userName() {
    if (const passwd *pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::geteuid());
}

// The group's name, or its number when no group entry matches.
QString groupName(gid_t gid) {
    if (const group *gr = ::getgrgid(gid))
        return QString::fromLocal8Bit(gr->gr_name);
    return QString::number(gid);
}

// The process that wrote a lock file: its first number, written as text
// (by this program's library and by most others) or as a binary integer.
qint64 lockOwner(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // At most 64 bytes are read; simplified() drops surrounding blanks and newlines, so "
    // 1234\n" gives 1234.
    const QByteArray bytes = file.read(64);
    bool ok = false;
    const qint64 pid = bytes.simplified().split(' ').value(0).toLongLong(&ok);
    if (ok)
        return pid;
    // A file of exactly four bytes that is not a number in text is read as an integer in host byte
    // order; anything else gives 0, which the caller reports as a leftover lock.
    if (bytes.size() == 4) {
        qint32 binary = 0;
        memcpy(&binary, bytes.constData(), 4);
        return binary;
    }
    return 0;
}

// The process's command name, or empty when /proc has no such process or it cannot be read; the
// caller then shows "?".
QString processName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

QStringList defaultLockFolders() {
    return {QStringLiteral("/var/lock"), QStringLiteral("/run/lock"), QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp")};
}

QString explain(const QString &portName, const QString &devicePath,
                const QStringList &lockFolders) {
    const QString head = QStringLiteral("%1 es %2: ").arg(portName, devicePath);
    struct stat st {};
    // This test comes before the missing-device test because stat fails in both cases, and only
    // EACCES shows that the path is blocked, not absent.
    if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0 && errno == EACCES)
        return head + QStringLiteral("su usuario (%1) no tiene permiso para llegar a esa carpeta. "
                                     "Indique otro dispositivo de %2 en la seccion [Puertos] de "
                                     "Config.ini.")
                          .arg(userName(), portName);
    if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0)
        return head + QStringLiteral("el dispositivo no existe. Conecte el adaptador o el cable, "
                                     "o indique el dispositivo de %1 en la seccion [Puertos] de "
                                     "Config.ini.")
                          .arg(portName);
    // AT_EACCESS checks with the effective ids, the same user userName() reports; st still holds
    // the device's stat, so st_gid is the group that owns it.
    if (::faccessat(AT_FDCWD, QFile::encodeName(devicePath).constData(), R_OK | W_OK, AT_EACCESS) !=
        0) {
        const QString user = userName();
        const QString owners = groupName(st.st_gid);
        return head + QStringLiteral("su usuario (%1) no tiene permiso para abrirlo. Agregue el "
                                     "usuario al grupo %2 (sudo adduser %1 %2) y vuelva a "
                                     "iniciar la sesion.")
                          .arg(user, owners);
    }
    // For /dev/ttyUSB0 this is "LCK..ttyUSB0"; the first folder holding it decides the answer.
    const QString lockName = QStringLiteral("LCK..") + QFileInfo(devicePath).fileName();
    for (const QString &folder : lockFolders) {
        const QString lock = QDir(folder).filePath(lockName);
        if (!QFileInfo::exists(lock))
            continue;
        const qint64 pid = lockOwner(lock);
        // A pid of 0, this process's own pid, or a pid with no /proc entry all lead to the
        // leftover-lock text below.
        if (pid > 0 && pid != ::getpid() &&
            QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) {
            const QString name = processName(pid);
            return head +
                   QStringLiteral("lo esta usando otro programa (%1, proceso %2). Cierre ese "
                                  "programa y vuelva a conectar.")
                       .arg(name.isEmpty() ? QStringLiteral("?") : name)
                       .arg(pid);
        }
        return head + QStringLiteral("quedo un archivo de bloqueo de un programa que ya termino "
                                     "(%1). Borrelo (sudo rm %1) y vuelva a conectar.")
                          .arg(lock);
    }
    // Reached when the device exists, the user may open it, and no lock file is in any of the
    // folders.
    return head + QStringLiteral("el dispositivo no se pudo abrir: verifique que no lo use otro "
                                 "programa y que sea un puerto serie.");
}

} // namespace PortFailure
