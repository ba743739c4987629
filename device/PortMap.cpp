/*
 * Maps a port name from the settings to a device: the trimmed [Puertos] entry when it has text,
 * else a device guessed from the COM number.
 */
#include "device/PortMap.h"

#include "settings/ConfigFile.h"

#include <QFileInfo>

namespace PortMap {

QString defaultDevicePath(const QString &portName) {
    // COM3 gives /dev/ttyUSB2 when it exists, else /dev/ttyS2; a name without COM, COM0, or a
    // non-number counts as 1.
    int number = 1;
    if (portName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        number = qMax(1, portName.mid(3).toInt());
    const QString usb = QStringLiteral("/dev/ttyUSB%1").arg(number - 1);
    if (QFileInfo::exists(usb))
        return usb;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

QString devicePath(const ConfigFile &config, const QString &portName) {
    const QString configured = config.readString(QStringLiteral("Puertos"), portName, QString());
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    return defaultDevicePath(portName);
}

} // namespace PortMap
