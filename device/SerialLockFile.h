#pragma once

#include <QString>
#include <optional>

// Qt SerialPort marks an open line with a lock file "LCK..<device>" in the
// first lock folder it may use (/var/lock on Debian, which is /run/lock),
// holding the owner's process id. When the owner is killed the file stays;
// another user's copy then cannot remove it from the sticky folder and the
// port refuses to open (permission error) until an administrator deletes
// it. This finds such a leftover to name it to the operator.
namespace SerialLockFile {

struct Leftover {
    QString path;
    qint64 pid = 0;
    QString owner; // user name of the file's owner, or its uid
};

// Where Qt SerialPort puts the lock of the device at devicePath.
QString pathFor(const QString &devicePath);
// The lock of devicePath when its file is there and the process it names no
// longer runs.
std::optional<Leftover> leftoverOf(const QString &devicePath);
// The line added to the connection failure for a leftover lock.
QString describe(const Leftover &leftover);

} // namespace SerialLockFile
