#pragma once

#include "settings/Settings.h"

#include <span>
#include <variant>

// The keys of Config.ini, one entry each, in the file's order: where each
// lives in a Settings record, its defaults and when a save applies it.
namespace SettingsTable {

// A key's value in a record, for item n (1 for a key that is no family's).
using Ref = std::variant<int *, QString *, bool *>;
using Place = Ref (*)(Settings &settings, int n);

// How a value is stored, beyond its type. Plain: an int as decimal (also
// read as hexadecimal), a text as it is, a bool as 1 or 0 (only 1 is on).
enum class Form {
    Plain,
    Trimmed, // a text whose blanks at the ends are dropped when read
    Port,    // an int in 1..65535, anything else 0, stored empty
};

// When a save applies a key to the running program.
enum class When {
    AtOnce,
    NextStart,
    WhileLogging, // only while the saved logging switch is on
    WhileIconOn,  // only while the saved icon of the same number is on
    WhilePanelOn, // only while the saved panel of the same number is on
};

// The value a missing key takes: a number, a text ("%1" stands for the
// item number), or one made from the item number or the exe dir.
struct Default {
    int number = 0;
    const char *text = nullptr;
    int (*numberFor)(int n) = nullptr;
    QString (*textFor)(const QString &exeDir, int n) = nullptr;
    bool given = false;

    constexpr Default() = default;
    constexpr Default(int value) : number(value), given(true) {}
    constexpr Default(const char *value) : text(value), given(true) {}
    constexpr Default(int (*made)(int)) : numberFor(made), given(true) {}
    constexpr Default(QString (*made)(const QString &, int)) : textFor(made), given(true) {}

    int numberAt(int n) const { return numberFor ? numberFor(n) : number; }
    QString textAt(const QString &exeDir, int n) const;
};

struct Key {
    Settings::Section section;
    // "%1" stands for the item number. The families of a section that
    // follow each other with the same number of items are written item by
    // item: Boton1, Txt1, Boton2, Txt2, ...
    const char *name;
    int items;
    Place place;
    Default start;  // the main window's default
    Default editor; // the editor's, where it differs
    When when;
    Form form = Form::Plain;
    // A stored text that fails this reads as the default.
    bool (*valid)(const QString &text) = nullptr;
    // A key of a section added later: written only once the section is in
    // use (see Settings::entries).
    bool onceInUse = false;
};

std::span<const Key> keys();
QString sectionName(Settings::Section section);

} // namespace SettingsTable
