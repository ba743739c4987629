/*
 * Works out where Qt SerialPort's lock file for a device lies and reports it when the process
 * named in it no longer runs. pathFor picks the folder, leftoverOf reads the pid and probes the
 * process, and describe turns the result into the operator's line.
 */
#include "device/SerialLockFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>

namespace SerialLockFile {

QString pathFor(const QString &devicePath) {
    // The folders Qt SerialPort tries, in its order: the first readable one
    // that holds the file already or may take it.
    static const QStringList folders = {QStringLiteral("/var/lock"),
                                        QStringLiteral("/etc/locks"),
                                        QStringLiteral("/var/spool/locks"),
                                        QStringLiteral("/var/spool/uucp"),
                                        QStringLiteral("/tmp"),
                                        QStringLiteral("/var/tmp"),
                                        QStringLiteral("/var/lock/lockdev"),
                                        QStringLiteral("/run/lock")};
    // "/dev/ttyUSB0" becomes "/LCK..ttyUSB0" and "/dev/serial/by-id/x" becomes
    // "/LCK..serial_by-id_x"; with no folder that qualifies the path is empty.
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : devicePath;
    name.replace(u'/', u'_');
    name.prepend(QLatin1String("/LCK.."));
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        if (info.isReadable() && (QFile::exists(folder + name) || info.isWritable()))
            return folder + name;
    }
    return {};
}

std::optional<Leftover> leftoverOf(const QString &devicePath) {
    const QString path = pathFor(devicePath);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // Only a text number on the first line, up to 32 bytes, counts; a missing, unreadable or
    // non-positive pid means no leftover.
    const qint64 pid = file.readLine(32).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    // Alive (or someone else's we may not signal): not a leftover.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
        return std::nullopt;
    Leftover leftover{path, pid, {}};
    // The owner comes from the file's uid; when stat fails it stays empty and describe says "otro
    // usuario".
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        const passwd *user = ::getpwuid(st.st_uid);
        leftover.owner = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(st.st_uid);
    }
    return leftover;
}

QString describe(const Leftover &leftover) {
    return QStringLiteral("El puerto sigue bloqueado por el archivo %1, de %2, que dejo el "
                          "proceso %3, ya terminado: un administrador debe borrarlo.")
        .arg(leftover.path,
             leftover.owner.isEmpty() ? QStringLiteral("otro usuario") : leftover.owner)
        .arg(leftover.pid);
}

} // namespace SerialLockFile
