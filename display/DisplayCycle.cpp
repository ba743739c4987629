#include "display/DisplayCycle.h"

#include "common/AppError.h"
#include "common/AppInfo.h"
#include "device/DeviceImage.h"
#include "display/PanelFormat.h"
#include "settings/Settings.h"

DisplayCycle::DisplayCycle(const RuntimeSettings &settings, const DeviceImage &image,
                           DisplaySurface &surface, QObject *parent)
    : QObject(parent), m_settings(settings), m_image(image), m_surface(surface) {
    connect(&Reloj_Graficos, &QTimer::timeout, this, &DisplayCycle::Reloj_GraficosTimer);
}

void DisplayCycle::updatePanels() {
    for (int p = 1; p <= 4; ++p) {
        const RuntimeSettings::Panel &panel = m_settings.Panels[p - 1];
        const int raw = m_image.reg(p + 2);
        // The last scaled value, kept while the raw value is 0.
        const auto value = PanelFormat::scale(raw, panel.A, panel.B, panel.C);
        if (raw != 0 && value)
            m_panelValue[p - 1] = *value;
        PanelReading &reading = m_reading[p - 1];
        reading = PanelFormat::read(raw, panel.A, panel.B, panel.C, panel.Decimals, reading);
        if (RuntimeSettings::isOn(panel.Enabled))
            m_surface.showPanel(p, reading, panel.Unit);
    }
}

void DisplayCycle::updateIcons() {
    for (int n = 1; n <= 16; ++n) {
        if (!m_surface.iconEnabled(n))
            continue;
        const RuntimeSettings::Icon &icon = m_settings.Icons[n - 1];
        const QString &path = m_inputs.isOn(n) ? icon.OnPath : icon.OffPath;
        try {
            m_surface.setIconPicture(n, m_pictures.get(path));
            m_reportedPictures.remove(path);
        } catch (const AppError &e) {
            // Once per file, not every 100 ms; the rest of the pass goes on.
            if (!m_reportedPictures.contains(path)) {
                m_reportedPictures.insert(path);
                emit tell(OperatorMessage::error(e.text(), AppInfo::title()));
            }
        }
    }
}

void DisplayCycle::Reloj_GraficosTimer() {
    updatePanels();
    m_inputs = InputState::fromImage(m_image);
    updateIcons();
    if (m_triggers) {
        if (const auto failure = failureOf([this] { m_triggers(m_inputs); }))
            emit tell(OperatorMessage::error(*failure, AppInfo::title()));
    }
    // Captions and pictures are painted once the pass has returned to the
    // event loop; nothing else runs inside the pass.
    Reloj_Graficos.stop();
}
