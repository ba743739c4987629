/*
 * Holds the one table of Config.ini keys that Settings reads, writes and applies by. Each row
 * gives section, name pattern, item count, a place function that returns a pointer into a Settings
 * record, the start-up and editor defaults, when a save applies the key, and optionally its
 * storage form, a validity check and the once-in-use flag. Rows follow the file's order, which
 * forEachKey relies on to interleave families of one section. Defaults come from literals through
 * Default's converting constructors, or from functions of the item number or exe dir. keys() and
 * sectionName() are the only ways out of the file.
 */
#include "settings/SettingsTable.h"

#include <iterator>

namespace SettingsTable {
namespace {

using S = Settings;

// Place for a plain member: n is ignored, and the member's type picks the Ref alternative.
template <auto Member> Ref field(Settings &s, int) {
    return &(s.*Member);
}
// Place for a member of the n-th element of an array member; n is 1-based, so n = 3 reaches
// element 2. Nothing checks n, so it must stay within the row's item count.
template <auto Items, auto Member> Ref item(Settings &s, int n) {
    return &((s.*Items)[size_t(n - 1)].*Member);
}
// Place for a member of the nested Plant record; n is ignored.
template <auto Member> Ref plant(Settings &s, int) {
    return &(s.Plant.*Member);
}

// Default layout: icons 1..8 at 80, 160, ... 640 on row 50, icons 9..16 the
// same on row 100, panels at 150, 300, 450, 600 on row 200.
int iconX(int n) {
    // Example: n = 11 gives (10 % 8) + 1 = 3, so x = 240 on row 100.
    return 80 * ((n - 1) % 8 + 1);
}
int iconY(int n) {
    // Items 1..8 on row 50, all later items on row 100.
    return n <= 8 ? 50 : 100;
}
int panelX(int n) {
    // Example: panel 3 at 450.
    return 150 * n;
}

// The installed pictures and sound, and the editor's placeholders.
QString startPicture(const QString &exeDir, int) {
    return exeDir + QStringLiteral("/img/inicio.jpg");
}
QString placeholderPicture(const QString &exeDir, int) {
    return exeDir + QStringLiteral("/img/noimage.jpg");
}
QString placeholderIcon(const QString &exeDir, int) {
    return exeDir + QStringLiteral("/img/noimage.png");
}
QString lampOff(const QString &exeDir, int n) {
    // Items 1..4 take one picture and items 5..16 another; lampOn makes the same split.
    return exeDir +
           (n <= 4 ? QStringLiteral("/img/Luz_Azul.png") : QStringLiteral("/img/Luz_No.png"));
}
QString lampOn(const QString &exeDir, int n) {
    return exeDir +
           (n <= 4 ? QStringLiteral("/img/Luz_Roja.png") : QStringLiteral("/img/Luz_Si.png"));
}
QString alarmSound(const QString &exeDir, int) {
    return exeDir + QStringLiteral("/alarm/Alarma.mp3");
}
QString topicPrefix(const QString &, int) {
    // Both arguments are ignored; the prefix default comes from PlantSettings, so it is the same
    // for every reader.
    return PlantSettings::defaultPrefix();
}

using enum Settings::Section;
using enum When;
using enum Form;
// Names the last field of the Planta rows, so the table reads as a flag rather than a bare true.
constexpr bool kOnceInUse = true;

// The mail placeholders are names reserved for examples (RFC 2606), which
// reach nobody.
// clang-format off
const Key kKeys[] = {
    // section     key                   items  place                                     start-up default        editor's default     applied
    {Comunicacion, "PuertoCom",          1,  &field<&S::PortIndex>,                       0,                      {},                  AtOnce},
    {Comunicacion, "BaudRate",           1,  &field<&S::BaudIndex>,                       7,                      {},                  NextStart},
    {Comunicacion, "DataBits",           1,  &field<&S::DataBitsIndex>,                   2,                      {},                  NextStart},
    {Comunicacion, "StopBits",           1,  &field<&S::StopBitsIndex>,                   1,                      {},                  NextStart},
    {Comunicacion, "Parity",             1,  &field<&S::ParityIndex>,                     0,                      {},                  NextStart},
    {Comunicacion, "FlowControl",        1,  &field<&S::FlowControlIndex>,                0,                      {},                  NextStart},
    {Comunicacion, "DB",                 1,  &field<&S::DbEnabled>,                       "No",                   {},                  AtOnce},
    {Comunicacion, "RecordTime",         1,  &field<&S::RecordSeconds>,                   0,                      {},                  WhileLogging},
    {Comunicacion, "ConectarAlIniciar",  1,  &field<&S::ConnectAtStart>,                  0,                      {},                  NextStart},
    {BotonesMenu,  "Boton%1",            8,  &item<&S::Buttons, &S::Button::Enabled>,     "No",                   {},                  AtOnce},
    {BotonesMenu,  "Txt%1",              8,  &item<&S::Buttons, &S::Button::Text>,        "Boton %1",             {},                  AtOnce},
    {ImagenFondo,  "Imagen",             1,  &field<&S::BackgroundPath>,                  startPicture,           placeholderPicture,  AtOnce},
    {Iconos,       "Ico%1",              16, &item<&S::Icons, &S::Icon::Enabled>,         "No",                   {},                  AtOnce},
    {Iconos,       "Off%1",              16, &item<&S::Icons, &S::Icon::OffPath>,         lampOff,                placeholderIcon,     WhileIconOn},
    {Iconos,       "On%1",               16, &item<&S::Icons, &S::Icon::OnPath>,          lampOn,                 placeholderIcon,     WhileIconOn},
    {Paneles,      "Panel%1",            4,  &item<&S::Panels, &S::Panel::Enabled>,       "No",                   {},                  AtOnce},
    {Paneles,      "Decimal%1",          4,  &item<&S::Panels, &S::Panel::Decimals>,      0,                      {},                  WhilePanelOn},
    {Paneles,      "A%1",                4,  &item<&S::Panels, &S::Panel::A>,             1,                      {},                  WhilePanelOn},
    {Paneles,      "B%1",                4,  &item<&S::Panels, &S::Panel::B>,             1,                      {},                  WhilePanelOn},
    {Paneles,      "C%1",                4,  &item<&S::Panels, &S::Panel::C>,             0,                      {},                  WhilePanelOn},
    {Paneles,      "Unidad%1",           4,  &item<&S::Panels, &S::Panel::Unit>,          "unid.",                {},                  WhilePanelOn},
    {Pantalla,     "Icono%1X",           16, &item<&S::Icons, &S::Icon::Left>,            iconX,                  {},                  AtOnce},
    {Pantalla,     "Icono%1Y",           16, &item<&S::Icons, &S::Icon::Top>,             iconY,                  {},                  AtOnce},
    {Pantalla,     "Panel%1X",           4,  &item<&S::Panels, &S::Panel::Left>,          panelX,                 {},                  AtOnce},
    {Pantalla,     "Panel%1Y",           4,  &item<&S::Panels, &S::Panel::Top>,           200,                    {},                  AtOnce},
    {Alarmas,      "Alarma1",            1,  &field<&S::AlarmEnabled>,                    0,                      {},                  AtOnce},
    {Alarmas,      "Alarma1MP3",         1,  &field<&S::AlarmSoundPath>,                  alarmSound,             {},                  AtOnce},
    {Alarmas,      "ServerSMTP",         1,  &field<&S::SmtpServer>,                      "mail.example.com",     {},                  AtOnce},
    {Alarmas,      "Email",              1,  &field<&S::MailFrom>,                        "usuario@example.com",  {},                  AtOnce},
    {Alarmas,      "PuertoSMTP",         1,  &field<&S::SmtpPort>,                        "26",                   {},                  AtOnce},
    {Alarmas,      "ReEnvio",            1,  &field<&S::ResendIndex>,                     0,                      {},                  AtOnce},
    {Alarmas,      "UsuarioMail",        1,  &field<&S::SmtpUser>,                        "usuario@example.com",  {},                  AtOnce},
    {Alarmas,      "ClaveMail",          1,  &field<&S::SmtpPassword>,                    "482915",               {},                  AtOnce},
    {Alarmas,      "EmailDestino",       1,  &field<&S::MailTo>,                          "destino@example.com",  {},                  AtOnce},
    {Alarmas,      "HabilitaMail1",      1,  &field<&S::Mail1Enabled>,                    0,                      {},                  AtOnce},
    {Alarmas,      "Asunto1",            1,  &field<&S::Mail1Subject>,                    "Asunto Mensaje 1",     {},                  AtOnce},
    {Alarmas,      "Mensaje1",           1,  &field<&S::Mail1Body>,                       "Mensaje a enviar 1",   {},                  AtOnce},
    {Alarmas,      "HabilitaMail2",      1,  &field<&S::Mail2Enabled>,                    0,                      {},                  AtOnce},
    {Alarmas,      "Asunto2",            1,  &field<&S::Mail2Subject>,                    "Asunto Mensaje 2",     {},                  AtOnce},
    {Alarmas,      "Mensaje2",           1,  &field<&S::Mail2Body>,                       "Mensaje a enviar 2",   {},                  AtOnce},
    {Alarmas,      "SMTPS",              1,  &field<&S::SmtpImplicitTls>,                 0,                      {},                  AtOnce},
    {Alarmas,      "SinCifrar",          1,  &field<&S::SmtpAllowClear>,                  0,                      {},                  AtOnce},
    {Alarmas,      "CA",                 1,  &field<&S::SmtpCaFile>,                      "",                     {},                  AtOnce, Trimmed},
    {Planta,       "Habilitado",         1,  &plant<&PlantSettings::Habilitado>,          0,                      {},                  AtOnce, Plain,   nullptr, kOnceInUse},
    {Planta,       "Servidor",           1,  &plant<&PlantSettings::Servidor>,            "",                     {},                  AtOnce, Trimmed, nullptr, kOnceInUse},
    {Planta,       "Puerto",             1,  &plant<&PlantSettings::Puerto>,              0,                      {},                  AtOnce, Port,    nullptr, kOnceInUse},
    // A name the link cannot use is kept, never replaced by the host's
    // name: two stations would then share one client id.
    {Planta,       "Estacion",           1,  &plant<&PlantSettings::Estacion>,            "",                     {},                  AtOnce, Trimmed, nullptr, kOnceInUse},
    {Planta,       "Usuario",            1,  &plant<&PlantSettings::Usuario>,             "",                     {},                  AtOnce, Plain,   nullptr, kOnceInUse},
    {Planta,       "Clave",              1,  &plant<&PlantSettings::Clave>,               "",                     {},                  AtOnce, Plain,   nullptr, kOnceInUse},
    {Planta,       "TLS",                1,  &plant<&PlantSettings::TLS>,                 0,                      {},                  AtOnce, Plain,   nullptr, kOnceInUse},
    {Planta,       "SinCifrar",          1,  &plant<&PlantSettings::SinCifrar>,           0,                      {},                  AtOnce, Plain,   nullptr, kOnceInUse},
    {Planta,       "CA",                 1,  &plant<&PlantSettings::CA>,                  "",                     {},                  AtOnce, Trimmed, nullptr, kOnceInUse},
    // A prefix that would not make a clean topic reads as the default.
    {Planta,       "Prefijo",            1,  &plant<&PlantSettings::Prefijo>,             topicPrefix,            {},                  AtOnce, Trimmed, &PlantSettings::validPrefix, kOnceInUse},
    {Planta,       "Formato",            1,  &plant<&PlantSettings::Formato>,             0,                      {},                  AtOnce, Plain,   nullptr, kOnceInUse},
};
// clang-format on

const char *const kSectionNames[] = {"Comunicacion", "BotonesMenu", "ImagenFondo", "Iconos",
                                     "Paneles",      "Pantalla",    "Alarmas",     "Planta"};

} // namespace

// A function default wins over the text. A text with %1 takes the item number: "Boton %1" for item
// 2 gives "Boton 2"; a text without %1 comes back whole, so arg is called only on texts that hold
// a placeholder.
QString Default::textAt(const QString &exeDir, int n) const {
    if (textFor)
        return textFor(exeDir, n);
    // Literal defaults are decoded as UTF-8.
    const QString pattern = QString::fromUtf8(text);
    return pattern.contains(QLatin1String("%1")) ? pattern.arg(n) : pattern;
}

std::span<const Key> keys() {
    // The span views the static table, so it stays valid for the whole program run.
    return kKeys;
}

QString sectionName(Settings::Section section) {
    // Fails the build if a Section is added without a name here, because the lookup below indexes
    // by the enum's value.
    static_assert(std::size(kSectionNames) == size_t(Settings::Section::Planta) + 1);
    // Names are in enum order: Section::Iconos, value 3, gives "Iconos".
    return QString::fromLatin1(kSectionNames[size_t(section)]);
}

} // namespace SettingsTable
