// The main window takes the settings the configuration editor has just
// saved: port name, logging, buttons, background, icons, panels, positions,
// alarm and mail settings, in that order. What its running copy takes is
// the settings' own rule (Settings::takeSaved); the controls follow it here.
#include "app/TFMain.h"

#include "display/PictureLoader.h"
#include "log/PeriodicLogger.h"
#include "plant/PlantLink.h"

#include <QLabel>
#include <QPushButton>

namespace {
using Section = Settings::Section;

// 1. The port name takes effect at the next connection; the other line
// settings at the next start. 2. The running logger follows the new period
// at its next tick.
void applyLine(TFMain &w, const Settings &saved) {
    RuntimeSettings &s = w.settings();
    s.takeSaved(saved, Section::Comunicacion);
    w.Com_Serie.setPortName(SerialSettings::portNameFor(s.PortIndex));
    w.logger().arm(s.loggingOn(), s.RecordSeconds);
}

// 3.
void applyButtons(TFMain &w, const Settings &saved) {
    RuntimeSettings &s = w.settings();
    s.takeSaved(saved, Section::BotonesMenu);
    for (int n = 0; n < 8; ++n) {
        const bool on = Settings::isOn(s.Buttons[n].Enabled);
        w.Boton[n]->setEnabled(on);
        w.Boton[n]->setVisible(on);
        if (on)
            w.Boton[n]->setText(s.Buttons[n].Text);
    }
}

// 4. A picture that cannot be loaded stops here; the editor reports it.
void applyBackground(TFMain &w, const Settings &saved) {
    w.Imagen->setPixmap(PictureLoader::load(saved.BackgroundPath));
    w.settings().takeSaved(saved, Section::ImagenFondo);
}

// 5. An icon takes its pictures once its off picture has loaded.
void applyIcons(TFMain &w, const Settings &saved) {
    for (int n = 0; n < 16; ++n) {
        QLabel *icon = w.ImagenN[n];
        if (Settings::isOn(saved.Icons[n].Enabled)) {
            icon->setEnabled(true);
            icon->setPixmap(w.display().pictures().get(saved.Icons[n].OffPath));
            w.settings().takeSaved(saved, Section::Iconos, n + 1);
            icon->show();
        } else {
            w.settings().takeSaved(saved, Section::Iconos, n + 1);
            icon->setEnabled(false);
            icon->hide();
        }
    }
}

// 6.
void applyPanels(TFMain &w, const Settings &saved) {
    RuntimeSettings &s = w.settings();
    s.takeSaved(saved, Section::Paneles);
    for (int n = 0; n < 4; ++n) {
        QLabel *info = w.Panel_Info[n];
        const bool on = Settings::isOn(s.Panels[n].Enabled);
        info->setEnabled(on);
        info->setVisible(on);
        if (on)
            info->setText(QStringLiteral("0 ") + s.Panels[n].Unit);
    }
}

// 7. Shown or not, every control goes to its place.
void applyPositions(TFMain &w, const Settings &saved) {
    RuntimeSettings &s = w.settings();
    s.takeSaved(saved, Section::Pantalla);
    for (int n = 0; n < 16; ++n)
        w.ImagenN[n]->move(s.Icons[n].Left, s.Icons[n].Top);
    for (int n = 0; n < 4; ++n)
        w.Panel_Info[n]->move(s.Panels[n].Left, s.Panels[n].Top);
}

} // namespace

void TFMain::applySettings(const Settings &saved) {
    applyLine(*this, saved);
    applyButtons(*this, saved);
    applyBackground(*this, saved);
    applyIcons(*this, saved);
    applyPanels(*this, saved);
    applyPositions(*this, saved);

    // 8. The alarm player keeps its file until the next start or test.
    m_settings.takeSaved(saved, Section::Alarmas);

    // The plant link restarts only when its settings changed.
    m_settings.takeSaved(saved, Section::Planta);
    m_plant->configure(m_settings.Plant, m_settings.databasePath());

    // 9.
    update();
}
