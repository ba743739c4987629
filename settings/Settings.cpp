/*
 * Reads, writes and copies a Settings record by walking the key list from SettingsTable. Each
 * key's place function gives a pointer into a record, and std::visit picks the int, text or bool
 * handling. forEachKey fixes one order for reading, for the entries written back and for
 * takeSaved, so interleaved families come out as Boton1, Txt1, Boton2. read() builds a record from
 * a ConfigFile; entries() turns one back into section, name and text; takeSaved() copies into the
 * running record only what a save applies now.
 */
#include "settings/Settings.h"

#include "settings/SettingsTable.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

using namespace SettingsTable;

namespace {

// Merges the lambdas given to std::visit into one callable with an operator() for each alternative
// of Ref.
template <class... F> struct Overloaded : F... { using F::operator()...; };

// Calls fn(key, n) for every key in the file's order. Families of a section
// that follow each other with the same number of items go item by item.
template <typename Fn> void forEachKey(Fn &&fn) {
    const std::span<const Key> all = keys();
    for (size_t first = 0; first < all.size();) {
        size_t end = first + 1;
        // A run grows while the next key has the same section and item count; a key with one item
        // never starts a run. Example: Boton%1 and Txt%1 (8 items, BotonesMenu) form one run, and
        // Imagen starts a new one.
        while (all[first].items > 1 && end < all.size() && all[end].section == all[first].section &&
               all[end].items == all[first].items)
            ++end;
        // Item-major order: for n = 1 every key of the run, then n = 2, giving Ico1, Off1, On1,
        // Ico2 in Iconos.
        for (int n = 1; n <= all[first].items; ++n) {
            for (size_t k = first; k < end; ++k)
                fn(all[k], n);
        }
        first = end;
    }
}

QString nameOf(const Key &key, int n) {
    const QString name = QString::fromLatin1(key.name);
    return key.items > 1 ? name.arg(n) : name;
}

// Places only read here.
Ref valueIn(const Settings &settings, const Key &key, int n) {
    // The returned Ref points into settings, so it is only good while that record lives.
    return key.place(const_cast<Settings &>(settings), n);
}

QString storedText(const Key &key, const Ref &value) {
    return std::visit(
        Overloaded{
            [&](const int *number) {
                // read() turns any port outside 1..65535 into 0, so such a port is written as an
                // empty value.
                if (key.form == Form::Port && *number <= 0)
                    return QString(); // the default port
                return QString::number(*number);
            },
            [](const QString *text) { return *text; },
            [](const bool *on) { return *on ? QStringLiteral("1") : QStringLiteral("0"); },
        },
        value);
}

// Compares with the start-up default only, even for keys whose editor default differs.
bool isDefault(const Settings &settings, const Key &key, int n) {
    return std::visit(
        Overloaded{
            [&](const int *number) { return *number == key.start.numberAt(n); },
            [&](const QString *text) { return *text == key.start.textAt(settings.ExeDir, n); },
            [&](const bool *on) { return *on == (key.start.numberAt(n) != 0); },
        },
        valueIn(settings, key, n));
}

// The icon and panel cases index item n - 1, relying on n staying within 1..16 or 1..4 as the
// table gives.
bool appliesNow(When when, const Settings &saved, int n) {
    switch (when) {
    case When::AtOnce:
        return true;
    case When::NextStart:
        return false;
    case When::WhileLogging:
        return saved.loggingOn();
    case When::WhileIconOn:
        return Settings::isOn(saved.Icons[size_t(n - 1)].Enabled);
    case When::WhilePanelOn:
        return Settings::isOn(saved.Panels[size_t(n - 1)].Enabled);
    }
    return false;
}

} // namespace

Settings Settings::read(const ConfigFile &config, const QString &exeDir, Reader reader) {
    Settings s;
    s.ExeDir = exeDir;
    s.ConfigPath = exeDir + QStringLiteral("/Config.ini");
    forEachKey([&](const Key &key, int n) {
        const QString section = sectionName(key.section);
        const QString name = nameOf(key, n);
        const Default &byDefault =
            reader == Reader::Editor && key.editor.given ? key.editor : key.start;
        std::visit(Overloaded{
                       [&](int *number) {
                           *number = config.readInteger(section, name, byDefault.numberAt(n));
                           // Example: 70000 or -1 become 0.
                           if (key.form == Form::Port && (*number < 1 || *number > 65535))
                               *number = 0;
                       },
                       [&](QString *text) {
                           *text = config.readString(section, name, byDefault.textAt(exeDir, n));
                           if (key.form == Form::Trimmed)
                               *text = text->trimmed();
                           // The check runs on the trimmed text; a failing text takes the default
                           // itself, which is not checked again.
                           if (key.valid && !key.valid(*text))
                               *text = byDefault.textAt(exeDir, n);
                       },
                       [&](bool *on) {
                           *on = config.readInteger(section, name, byDefault.numberAt(n)) == 1;
                       },
                   },
                   key.place(s, n));
    });
    return s;
}

void Settings::applyPathFallbacks() {
    // An empty path also counts as missing and falls back.
    if (!QFileInfo::exists(BackgroundPath))
        BackgroundPath = ExeDir + QStringLiteral("/img/inicio.jpg");
    if (!QFileInfo::exists(AlarmSoundPath))
        AlarmSoundPath = ExeDir + QStringLiteral("/alarm/Alarma.mp3");
}

QList<ConfigFile::Entry> Settings::entries(const Settings &asRead) const {
    // A section of keys added later is in use once one of its keys differs
    // from its default, here or in the file as read.
    std::array<bool, size_t(Section::Planta) + 1> inUse{};
    forEachKey([&](const Key &key, int n) {
        // Checking asRead too means a section that differed in the file is still written after
        // this record returns to defaults.
        if (key.onceInUse && (!isDefault(*this, key, n) || !isDefault(asRead, key, n)))
            inUse[size_t(key.section)] = true;
    });
    QList<ConfigFile::Entry> out;
    forEachKey([&](const Key &key, int n) {
        if (!key.onceInUse || inUse[size_t(key.section)])
            out.append({sectionName(key.section), nameOf(key, n),
                        storedText(key, valueIn(*this, key, n))});
    });
    return out;
}

void Settings::takeSaved(const Settings &saved, Section section, int item) {
    forEachKey([&](const Key &key, int n) {
        // Item 0 means every item; otherwise a single key (n = 1) passes only when item is 1.
        if (key.section != section || (item != 0 && n != item) || !appliesNow(key.when, saved, n))
            return;
        // The saved Ref is read with the destination pointer's type, which matches because both
        // come from the same place function.
        std::visit([&](auto *to) { *to = *std::get<decltype(to)>(valueIn(saved, key, n)); },
                   key.place(*this, n));
    });
}

int Settings::recordSecondsFor(int storedChoice) {
    static constexpr int kSeconds[] = {10, 30, 60, 300, 600, 1800, 3600, 7200};
    // Example: 3 gives 300 s, 7 gives 7200 s.
    if (storedChoice >= 0 && storedChoice <= 7)
        return kSeconds[storedChoice];
    if (storedChoice < 0)
        return kSeconds[0]; // a save with no period chosen stores -1: log at the first period
    // Example: 45 stays 45.
    return storedChoice;
}

int Settings::recordIntervalMs(int seconds) {
    // A timer interval is a 32-bit count of milliseconds.
    constexpr int kMaxSeconds = std::numeric_limits<int>::max() / 1000;
    // Clamped before multiplying so the product fits an int: with a 32-bit int the cap is 2147483
    // s, giving 2147483000 ms.
    return std::min(seconds, kMaxSeconds) * 1000;
}
