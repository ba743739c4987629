#pragma once

#include <QString>
#include <QStringList>

// Why a serial device did not open, in the operator's words, with the fix
// where there is an obvious one: the device missing, no permission (the
// group that may open it), or a lock file left by another program.
namespace PortFailure {

// The places where serial programs leave their "LCK..<device>" files.
QStringList defaultLockFolders();

// One line: "COM1 es /dev/ttyUSB0: <cause>. <fix>". `portName` is the
// name in the settings (COM1..COM6), `devicePath` the device it led to.
QString explain(const QString &portName, const QString &devicePath,
                const QStringList &lockFolders = defaultLockFolders());

} // namespace PortFailure
