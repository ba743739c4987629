// The main window takes the settings the configuration editor has just
// saved: port name, logging, buttons, background, icons, panels, positions,
// alarm and mail settings, in that order. What the station's running copy
// takes, and what the station does with it, is Station::apply; the
// controls follow it here.
#include "app/TFMain.h"

#include "display/PictureLoader.h"

#include <QLabel>
#include <QPushButton>

namespace {
using Section = Settings::Section;
} // namespace

void TFMain::applySettings(const Settings &saved) {
    // 1.-2. The port name and the logging period (Station::apply).
    m_station->apply(saved, Section::Comunicacion);
    showButtons(saved);
    // 4. A picture that cannot be loaded stops here; the editor reports it.
    Imagen->setPixmap(PictureLoader::load(saved.BackgroundPath));
    m_station->apply(saved, Section::ImagenFondo);
    showIcons(saved);
    showPanels(saved);
    placeControls(saved);
    // 8. The alarm player keeps its file until the next start or test.
    m_station->apply(saved, Section::Alarmas);
    // The plant link restarts only when its settings changed.
    m_station->apply(saved, Section::Planta);
    // 9.
    update();
}

// 3.
void TFMain::showButtons(const Settings &saved) {
    m_station->apply(saved, Section::BotonesMenu);
    const RuntimeSettings &s = m_station->settings();
    for (int n = 0; n < 8; ++n) {
        const bool on = Settings::isOn(s.Buttons[n].Enabled);
        Boton[n]->setEnabled(on);
        Boton[n]->setVisible(on);
        if (on)
            Boton[n]->setText(s.Buttons[n].Text);
    }
}

// 5. An icon takes its pictures once its off picture has loaded; one that
// does not load stops here.
void TFMain::showIcons(const Settings &saved) {
    for (int n = 1; n <= 16; ++n) {
        QLabel *icon = ImagenN[n - 1];
        if (Settings::isOn(saved.Icons[n - 1].Enabled)) {
            icon->setEnabled(true);
            m_station->setIconInUse(n, true);
            icon->setPixmap(m_station->display().pictures().get(saved.Icons[n - 1].OffPath));
            m_station->apply(saved, Section::Iconos, n);
            icon->show();
        } else {
            m_station->apply(saved, Section::Iconos, n);
            icon->setEnabled(false);
            icon->hide();
        }
    }
}

// 6.
void TFMain::showPanels(const Settings &saved) {
    m_station->apply(saved, Section::Paneles);
    const RuntimeSettings &s = m_station->settings();
    for (int n = 0; n < 4; ++n) {
        QLabel *info = Panel_Info[n];
        const bool on = Settings::isOn(s.Panels[n].Enabled);
        info->setEnabled(on);
        info->setVisible(on);
        if (on)
            info->setText(QStringLiteral("0 ") + s.Panels[n].Unit);
    }
}

// 7. Shown or not, every control goes to its place.
void TFMain::placeControls(const Settings &saved) {
    m_station->apply(saved, Section::Pantalla);
    const RuntimeSettings &s = m_station->settings();
    for (int n = 0; n < 16; ++n)
        ImagenN[n]->move(s.Icons[n].Left, s.Icons[n].Top);
    for (int n = 0; n < 4; ++n)
        Panel_Info[n]->move(s.Panels[n].Left, s.Panels[n].Top);
}
