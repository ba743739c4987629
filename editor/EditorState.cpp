/*
 * Builds the editor's working copy from Config.ini with one read per key, section by section: the
 * sections named by kComunicacion, kBotonesMenu, kImagenFondo, kIconos, kPaneles, kPantalla and
 * kAlarmas, then the plant part. Each read passes the editor's default as its last argument. Icons
 * and panels are filled in two passes: their pictures and scaling first, then their screen
 * positions from kPantalla. Nothing is written, and only the background and the alarm sound are
 * checked against the disk.
 */
#include "editor/EditorState.h"

#include "settings/ConfigFile.h"
#include "settings/RuntimeSettings.h"
#include "settings/SettingsKeys.h"

#include <QFileInfo>

using namespace SettingsKeys;

EditorState EditorState::read(const ConfigFile &config, const QString &exeDir) {
    EditorState s;
    s.ExeDir = exeDir;
    // Shared default for both pictures of every icon, the on picture and the off picture.
    const QString noImage = exeDir + QStringLiteral("/img/noimage.png");

    const QString &com = kComunicacion;
    s.PuertoCom = config.readInteger(com, QStringLiteral("PuertoCom"), 0);
    s.BaudRate = config.readInteger(com, QStringLiteral("BaudRate"), 7);
    s.DataBits = config.readInteger(com, QStringLiteral("DataBits"), 2);
    s.StopBits = config.readInteger(com, QStringLiteral("StopBits"), 1);
    s.Parity = config.readInteger(com, QStringLiteral("Parity"), 0);
    s.FlowControl = config.readInteger(com, QStringLiteral("FlowControl"), 0);
    s.DB = config.readString(com, QStringLiteral("DB"), QStringLiteral("No"));
    s.RecordTime = config.readInteger(com, QStringLiteral("RecordTime"), 0);
    s.ConectarAlIniciar = config.readInteger(com, QStringLiteral("ConectarAlIniciar"), 0);

    // File entry n goes to index n - 1. An absent caption defaults to numbered text built from
    // "Boton " and n, the same way as the key.
    for (int n = 1; n <= 8; ++n) {
        Button &b = s.Buttons[n - 1];
        b.Boton = config.readString(kBotonesMenu, numbered("Boton", n), QStringLiteral("No"));
        b.Txt = config.readString(kBotonesMenu, numbered("Txt", n), numbered("Boton ", n));
    }

    // This default is itself checked below: when noimage.jpg is not there, inicio.jpg is used
    // instead.
    s.Imagen = config.readString(kImagenFondo, QStringLiteral("Imagen"),
                                 exeDir + QStringLiteral("/img/noimage.jpg"));

    for (int n = 1; n <= 16; ++n) {
        Icon &icon = s.Icons[n - 1];
        icon.Ico = config.readString(kIconos, numbered("Ico", n), QStringLiteral("No"));
        icon.Off = config.readString(kIconos, numbered("Off", n), noImage);
        icon.On = config.readString(kIconos, numbered("On", n), noImage);
    }

    for (int n = 1; n <= 4; ++n) {
        Panel &p = s.Panels[n - 1];
        p.Panel = config.readString(kPaneles, numbered("Panel", n), QStringLiteral("No"));
        p.Decimal = config.readInteger(kPaneles, numbered("Decimal", n), 0);
        p.A = config.readInteger(kPaneles, numbered("A", n), 1);
        p.B = config.readInteger(kPaneles, numbered("B", n), 1);
        p.C = config.readInteger(kPaneles, numbered("C", n), 0);
        p.Unidad = config.readString(kPaneles, numbered("Unidad", n), QStringLiteral("unid."));
    }

    // Second pass over the same icons, this time for the layout section. For example, icon 10
    // without keys lands at X = 80 * ((9 % 8) + 1) = 160, Y = 100, and panel 3 at X = 450, Y =
    // 200.
    for (int n = 1; n <= 16; ++n) {
        Icon &icon = s.Icons[n - 1];
        icon.X = config.readInteger(kPantalla, position("Icono", n, 'X'), defaultIconX(n));
        icon.Y = config.readInteger(kPantalla, position("Icono", n, 'Y'), defaultIconY(n));
    }
    for (int n = 1; n <= 4; ++n) {
        Panel &p = s.Panels[n - 1];
        p.X = config.readInteger(kPantalla, position("Panel", n, 'X'), defaultPanelX(n));
        p.Y = config.readInteger(kPantalla, position("Panel", n, 'Y'), defaultPanelY(n));
    }

    const QString &al = kAlarmas;
    s.Alarma1 = config.readInteger(al, QStringLiteral("Alarma1"), 0);
    s.Alarma1MP3 = config.readString(al, QStringLiteral("Alarma1MP3"),
                                     exeDir + QStringLiteral("/alarm/Alarma.mp3"));
    // The mail defaults come from MailPlaceholders rather than from literal text.
    s.ServerSMTP = config.readString(al, QStringLiteral("ServerSMTP"), MailPlaceholders::server());
    s.Email = config.readString(al, QStringLiteral("Email"), MailPlaceholders::address());
    s.PuertoSMTP = config.readString(al, QStringLiteral("PuertoSMTP"), QStringLiteral("26"));
    s.ReEnvio = config.readInteger(al, QStringLiteral("ReEnvio"), 0);
    s.UsuarioMail =
        config.readString(al, QStringLiteral("UsuarioMail"), MailPlaceholders::address());
    s.ClaveMail = config.readString(al, QStringLiteral("ClaveMail"), QStringLiteral("482915"));
    s.EmailDestino =
        config.readString(al, QStringLiteral("EmailDestino"), MailPlaceholders::recipient());
    s.HabilitaMail1 = config.readInteger(al, QStringLiteral("HabilitaMail1"), 0);
    s.Asunto1 =
        config.readString(al, QStringLiteral("Asunto1"), QStringLiteral("Asunto Mensaje 1"));
    s.Mensaje1 =
        config.readString(al, QStringLiteral("Mensaje1"), QStringLiteral("Mensaje a enviar 1"));
    s.HabilitaMail2 = config.readInteger(al, QStringLiteral("HabilitaMail2"), 0);
    s.Asunto2 =
        config.readString(al, QStringLiteral("Asunto2"), QStringLiteral("Asunto Mensaje 2"));
    s.Mensaje2 =
        config.readString(al, QStringLiteral("Mensaje2"), QStringLiteral("Mensaje a enviar 2"));
    s.SMTPS = config.readInteger(al, QStringLiteral("SMTPS"), 0);
    s.SinCifrar = config.readInteger(al, QStringLiteral("SinCifrar"), 0);
    // Trimmed, so a value of blanks only counts as empty, which leaves the server check to the
    // system's authorities.
    s.CA = config.readString(al, QStringLiteral("CA"), QString()).trimmed();
    // The plant settings are read from the same file by PlantSettings::read.
    s.Planta = PlantSettings::read(config);

    // A background or sound that has gone falls back to the installed file;
    // the next save writes the replacement.
    if (!QFileInfo::exists(s.Imagen))
        s.Imagen = exeDir + QStringLiteral("/img/inicio.jpg");
    // The fallback is the same path as the default, so a missing sound points back at the
    // installed alarm file.
    if (!QFileInfo::exists(s.Alarma1MP3))
        s.Alarma1MP3 = exeDir + QStringLiteral("/alarm/Alarma.mp3");
    return s;
}
