// The connection lifecycle as the main window shows it: connect, disconnect,
// the editor's guard, the close question and the look of each state.
#include "app/TFMain.h"

#include "common/MessageBoxes.h"
#include "display/PictureLoader.h"
#include "editor/TFConfig.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>

void TFMain::Conectar1Click() {
    m_station->connectPort([this](const QString &why) { MessageBoxes::error(this, why); });
}

void TFMain::Desconectar1Click() {
    const auto answer = MessageBoxes::show(
        this, MessageBoxes::Kind::Warning,
        QStringLiteral("Atencion: Va a deconectar el equipo del SCADA.\n ¿Desea continuar con la "
                       "desconexion?"),
        MessageBoxes::Buttons::YesNo);
    if (answer == MessageBoxes::Answer::Yes)
        m_station->disconnectPort();
}

void TFMain::ConfigComunicacion1Click() {
    if (m_station->connected()) {
        const auto answer = MessageBoxes::show(
            this, MessageBoxes::Kind::Warning,
            QStringLiteral("Atencion: El equipo esta conectado al sistema, si continua se "
                           "desconectará.\n ¿Desea continuar con la configuración?"),
            MessageBoxes::Buttons::YesNo);
        if (answer != MessageBoxes::Answer::Yes)
            return;
        m_station->disconnectPort();
    }
    m_station->stopReconnecting(); // the operator is changing the port settings
    auto *editor = new TFConfig(
        m_station->settings().ExeDir, &m_station->PlayAlarma1(),
        [this](const Settings &saved) { applySettings(saved); }, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->exec();
}

QString TFMain::noiseText(int count) {
    return QStringLiteral("Respuestas con ruido: %1").arg(count);
}

// The port opened or closed: the menus, the caption, then the two pictures.
void TFMain::showConnected(bool connected) {
    if (!connected)
        Lbl_SinRespuesta->hide();
    Conectar1->setEnabled(!connected);
    Desconectar1->setEnabled(connected);
    if (connected)
        setStatus(QStringLiteral("SISTEMA CONECTADO..."), QColor(0, 0, 255));
    else
        setStatus(QStringLiteral("SISTEMA DESCONECTADO!"), QColor(255, 0, 0));
    const QString img = m_station->settings().ExeDir + QStringLiteral("/img/");
    try {
        ImgConectado->setPixmap(PictureLoader::load(
            img + (connected ? QStringLiteral("comon.png") : QStringLiteral("comoff.png"))));
        ImgConectado->setToolTip(connected ? QStringLiteral("Conectado a Puerto Serie...")
                                           : QStringLiteral("Sin conexion con puerto serie!"));
        setDatabasePicture(connected && m_station->saving());
    } catch (const std::exception &) {
        reportMissingPictures();
    }
}

void TFMain::setDatabasePicture(bool saving) {
    const QString img = m_station->settings().ExeDir + QStringLiteral("/img/");
    ImgBase->setPixmap(PictureLoader::load(
        img + (saving ? QStringLiteral("dbon.png") : QStringLiteral("dboff.png"))));
    ImgBase->setToolTip(saving ? QStringLiteral("Guardando Registros...")
                               : QStringLiteral("No se estan guardando datos!"));
}

// The logger lost or found the database again while connected: the picture
// follows at once instead of waiting for the next connect or disconnect.
void TFMain::showDatabaseState() {
    if (!m_station->connected())
        return;
    try {
        setDatabasePicture(m_station->saving());
    } catch (const std::exception &) {
        reportMissingPictures();
    }
}

// From the event loop: the connect that found the pictures missing goes on
// and starts the poll at once.
void TFMain::reportMissingPictures() {
    MessageBoxes::post(this, MessageBoxes::Kind::Warning,
                       QStringLiteral("Faltan imagenes del sistema!"));
}

bool TFMain::FormCloseQuery() {
    const QString question =
        QStringLiteral("La aplicacion se cerrara y terminara cualquier comunicacion iniciada con "
                       "el dispositivo.\n¿Desea continuar y salir de la aplicacion? - ") +
        (m_station->connected() ? QStringLiteral("(Hay una comunicacion iniciada)")
                                : QStringLiteral("(No hay comunicacion iniciada)"));
    const auto answer = MessageBoxes::show(this, MessageBoxes::Kind::Confirm, question,
                                           MessageBoxes::Buttons::YesNo);
    if (answer != MessageBoxes::Answer::Yes)
        return false;
    // Rows that could not be kept are told before the program ends.
    if (const auto unsaved = m_station->close())
        MessageBoxes::show(this, *unsaved);
    m_quit();
    return true;
}

void TFMain::closeEvent(QCloseEvent *event) {
    if (m_refused) {
        event->accept();
        return;
    }
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}
