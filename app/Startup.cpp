// Start-up: from launch to a ready, disconnected main window.
#include "app/TFMain.h"

#include "common/AppError.h"
#include "common/AppInfo.h"
#include "common/MessageBoxes.h"
#include "display/PictureLoader.h"

#include <QLabel>
#include <QPushButton>

void TFMain::startup(const QString &exeDir) {
    // 1. One copy only.
    switch (m_instance.acquire(SingleInstance::lockFolder(exeDir))) {
    case SingleInstance::Outcome::Alone:
        break;
    case SingleInstance::Outcome::OtherCopy:
        m_refused = true;
        MessageBoxes::information(nullptr,
                                  QStringLiteral("Korvane ya se esta ejecutando, verifique si "
                                                 "esta minimizado o en la barra de tareas."));
        return;
    case SingleInstance::Outcome::Refused:
        // Something planted at the lock's path: said, rather than waited on
        // or ignored (another copy could then run beside this one).
        m_refused = true;
        MessageBoxes::showTitled(nullptr, MessageBoxes::Kind::Error, AppInfo::title(),
                                 m_instance.refusalText());
        return;
    }

    // 2.-7. Settings, serial line, logging and the plant link.
    m_station->start(exeDir);

    // 8.-11. Controls. A picture that fails to load is reported once and
    // the other controls still come up, so that one missing lamp cannot
    // leave the panels hidden or the alarm unarmed.
    QStringList pictureFailures;
    showConfiguredControls(pictureFailures);
    if (!pictureFailures.isEmpty())
        MessageBoxes::showTitled(nullptr, MessageBoxes::Kind::Error, AppInfo::title(),
                                 pictureFailures.join(u'\n'));

    // 12. Qt paints every widget double-buffered; nothing to switch.
    // 13. Status bar.
    setStatus(QStringLiteral("SISTEMA DESCONECTADO!"), QColor(255, 0, 0));

    m_station->connectAtStartIfAsked();

    // 14. Alarm sound.
    if (const auto failure = m_station->openAlarm())
        MessageBoxes::showTitled(nullptr, MessageBoxes::Kind::Error, AppInfo::title(), *failure);
}

void TFMain::showConfiguredControls(QStringList &pictureFailures) {
    const RuntimeSettings &settings = m_station->settings();
    for (int n = 1; n <= 8; ++n) {
        const auto &button = settings.Buttons[n - 1];
        if (!RuntimeSettings::isOn(button.Enabled))
            continue;
        Boton[n - 1]->setEnabled(true);
        Boton[n - 1]->show();
        Boton[n - 1]->setText(button.Text);
    }

    try {
        Imagen->setPixmap(PictureLoader::load(settings.BackgroundPath));
    } catch (const AppError &e) {
        pictureFailures << e.text();
    }

    // Every icon starts in its off picture; one whose picture fails stays
    // hidden and unused.
    pictureFailures << m_station->useConfiguredIcons();
    for (int n = 1; n <= 16; ++n) {
        if (!m_station->iconInUse(n))
            continue;
        const auto &icon = settings.Icons[n - 1];
        QLabel *control = ImagenN[n - 1];
        control->setEnabled(true);
        control->move(icon.Left, icon.Top);
        control->show();
    }

    for (int p = 1; p <= 4; ++p) {
        const auto &panel = settings.Panels[p - 1];
        if (!RuntimeSettings::isOn(panel.Enabled))
            continue;
        QLabel *info = Panel_Info[p - 1];
        info->setEnabled(true);
        info->move(panel.Left, panel.Top);
        info->show();
        info->setText(info->text() + u' ' + panel.Unit);
    }
}
