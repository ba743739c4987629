#include "editor/SettingsSave.h"

#include "common/AppError.h"
#include "common/WriteAccess.h"

namespace SettingsSave {

QString invalidIntegerText(const QString &text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

std::optional<int> wholeNumber(const QString &text) {
    return ConfigFile::parseInteger(text);
}

int periodSeconds(int position, int previousSeconds) {
    if (position < 0 || position > 7)
        return previousSeconds;
    return Settings::recordSecondsFor(position);
}

void write(ConfigFile &config, const Settings &saved, const Settings &asRead) {
    if (const QString bad = saved.Plant.invalidReason(); !bad.isEmpty())
        throw AppError(bad);
    try {
        config.writeAll(saved.entries(asRead));
    } catch (const AppError &e) {
        // The library's words, then what stands in the way in Spanish: who
        // may write there when that is the cause, else what the disk said.
        const QString why = WriteAccess::cause(config.path());
        throw AppError(why.isEmpty() ? e.text() : e.text().section(u'\n', 0, 0) + u'\n' + why);
    }
}

} // namespace SettingsSave
