/*
 * Gives the Spanish help text for each page of the configuration editor. Each text is a
 * capitalised heading ending in ": " followed by paragraphs, all joined by paragraphs() with one
 * empty line between them. helpText() has one case per EditorPage value and returns an empty text
 * for any other value.
 */
#include "editor/HelpTexts.h"

#include <QStringList>

namespace {
// Paragraphs are separated by one empty line.
QString paragraphs(const QStringList &parts) {
    return parts.join(QStringLiteral("\n\n"));
}
} // namespace

QString helpText(EditorPage page) {
    switch (page) {
    case EditorPage::Comunicacion:
        // Advises changing only the port. It explains connecting at start-up, which keeps retrying
        // while the port is missing, and the database recording with its interval.
        return paragraphs({
            QStringLiteral("COMUNICACION: "),
            QStringLiteral(
                "En esta pantalla usted puede configurar la conexion con el puerto serie "
                "del equipo, le recomendamos que solo cambie el Puerto de Conexion."),
            QStringLiteral("Con Conectar al iniciar el programa se conecta solo al iniciarse, y "
                           "lo sigue intentando mientras el puerto no exista."),
            QStringLiteral("Tambien puede activar el grabado de registros en la base de datos y "
                           "modificar el tiempo de grabado de estado del equipo."),
        });
    // Each of up to 8 buttons stands for one bit, 1 to 8, matching the eight Buttons the editor
    // keeps.
    case EditorPage::Menu:
        return paragraphs({
            QStringLiteral("BOTONES DE MENU: "),
            QStringLiteral("Los botones del menu de la barra derecha en la pantalla principal se "
                           "pueden habilitar individualmente. Cada boton corresponde a un bit de 1 "
                           "a 8 asignados en la Macro de Comunicacion. Puede modificar el texto "
                           "que identifica el boton."),
            QStringLiteral("La cantidad maxima de botones de menu son 8."),
        });
    // Names both ways to change the picture, double-click or the EXAMINAR button, and a
    // recommended size of 700 by 530 pixels. The single "\n" breaks the line within that
    // paragraph.
    case EditorPage::Fondo:
        return paragraphs({
            QStringLiteral("IMAGEN DE FONDO: "),
            QStringLiteral("La imagen de fondo se puede cambiar cargando una nueva imagen, para "
                           "ello se debe hacer doble click sobre la imagen o hacer click en el "
                           "boton EXAMINAR."),
            QStringLiteral("Se recomienda una imagen con un tamaño de ancho = 700 pixeles y alto = "
                           "530 pixeles.\nLa imagen puede ser formato JPG o PNG"),
        });
    // Each icon stands for one bit from the device, and its ON and OFF pictures are changed by
    // double-click.
    case EditorPage::Iconos:
        return paragraphs({
            QStringLiteral("ICONOS: "),
            QStringLiteral("Para personalizar los iconos, primero debe habilitar el icono que "
                           "desee mostrar, cada icono representa a un determinado bit enviado "
                           "desde el equipo."),
            QStringLiteral("Para el Bit1 habilitaremos la Imagen1 y las modificaremos haciendo "
                           "doble click en el icono ON y OFF.."),
        });
    // Up to four integers from 0 to 255, one per panel, matching the four Panels. Each is
    // formatted by the equation and unit set on this page.
    case EditorPage::Paneles:
        return paragraphs({
            QStringLiteral("PANELES: "),
            QStringLiteral("Los Paneles se persnoalizan para dar formato al valor entero que se "
                           "lee en el equipo, se pueden leer hasta 4 enteros de 0 a 255 y se les "
                           "da formato desde esta pantalla."),
            QStringLiteral("Utilizando la ecuacion de ejemplo y agregandole al valor el tipo de "
                           "unidad que usamos."),
        });
    // Covers dragging the active icons and panels over the background picture.
    case EditorPage::Pantalla:
        return paragraphs({
            QStringLiteral("PANTALLA: "),
            QStringLiteral("En esta pantalla se pueden mover, arrastrar y soltar los iconos "
                           "activos y los paneles activos"),
            QStringLiteral("Se pueden mover por la pantalla para poder ubicarlos donde mejor "
                           "representen los dispositivos de campo sobre la imagen del SCADA."),
        });
    // Covers the sound on input 16, the SMTP settings, and the TLS rules behind SMTPS, Certificado
    // CA and Enviar sin cifrar. It also gives the retry schedule of 1, 2, 4, 8... minutes up to
    // the resend time.
    case EditorPage::Alarma:
        return paragraphs({
            QStringLiteral("ALARMA: "),
            QStringLiteral("La alarma esta asociada a la entrada 16 de la Macro Dravik."),
            QStringLiteral("Si se pasa a ON la entrada  16 la alarma reproducira el archivo MP3 "
                           "asociado."),
            QStringLiteral("Para activar el envio de mails se deben habilitar y configurar los "
                           "datos de servidor saliente SMTP."),
            QStringLiteral("El usuario y la clave solo viajan cifrados (TLS). El certificado del "
                           "servidor se verifica con las autoridades del sistema, o con el "
                           "archivo indicado en Certificado CA. Marque SMTPS si el servidor "
                           "cifra desde el inicio (el puerto 465 lo hace siempre)."),
            QStringLiteral("Enviar sin cifrar deja que el usuario y la clave viajen legibles "
                           "cuando el servidor no ofrece cifrado: cualquiera en la red puede "
                           "leerlos. Uselo solo si no hay otra opcion."),
            QStringLiteral("Si un aviso no sale, se reintenta al minuto y luego a los 2, 4, 8... "
                           "minutos hasta el re-envio; la barra de estado lo indica."),
        });
    // Describes publishing live state and saved records to the plant's MQTT server, and sending
    // records in order once the server returns. It also states that credentials go only over TLS
    // unless the operator allows otherwise.
    case EditorPage::Planta:
        return paragraphs({
            QStringLiteral("PLANTA: "),
            QStringLiteral("Publica el estado en vivo de la estacion y cada registro guardado "
                           "en un servidor MQTT de la planta."),
            QStringLiteral("Si el servidor no esta disponible, los registros se envian en "
                           "orden cuando vuelve; ninguno se pierde."),
            QStringLiteral("Con TLS, el certificado del servidor se verifica con el archivo "
                           "CA indicado."),
            QStringLiteral("El usuario y la clave solo se envian con TLS, salvo que se marque "
                           "Enviar usuario y clave sin cifrar."),
        });
    }
    // Reached only for a value outside the listed pages.
    return {};
}
