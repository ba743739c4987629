#pragma once

#include "settings/ConfigFile.h"
#include "settings/Settings.h"

#include <QString>
#include <optional>

// The editor's save apart from any widget: its checks, the file's write and
// the logging period it hands to the main window.
namespace SettingsSave {

// "'<text>' is not a valid integer value"
QString invalidIntegerText(const QString &text);

// A, B and C of the four panels as whole numbers (decimal, or hexadecimal
// after "$" or "0x", as the file is read). Nothing when a text is not one.
std::optional<int> wholeNumber(const QString &text);

// Logging period in seconds for a position of Selecciona_Tiempo; with no
// entry selected the previous period is kept.
int periodSeconds(int position, int previousSeconds);

// Checks the plant link's settings, then writes every key as one
// replacement of the file (asRead: the settings as the editor read them).
// Throws AppError with the reason, or "Unable to write to <path>" and what
// stands in the way; nothing is written on a failed check, and a failed
// write leaves the old file whole.
void write(ConfigFile &config, const Settings &saved, const Settings &asRead);

} // namespace SettingsSave
