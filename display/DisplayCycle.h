#pragma once

#include "common/IntervalTimer.h"
#include "common/OperatorMessage.h"
#include "device/InputState.h"
#include "display/PanelReading.h"
#include "display/PictureLoader.h"
#include "settings/Settings.h"

#include <QObject>
#include <QSet>
#include <array>
#include <functional>

struct DeviceImage;

// What the display pass draws on: the icons and value panels the window shows.
class DisplaySurface {
public:
    virtual ~DisplaySurface() = default;
    virtual bool iconEnabled(int n) const = 0; // n = 1..16
    virtual void setIconPicture(int n, const QPixmap &picture) = 0;
    // p = 1..4: what the panel shows, and its unit; the surface writes the
    // text from it.
    virtual void showPanel(int p, const PanelReading &reading, const QString &unit) = 0;
};

// One display pass per poll chain: Reloj_Graficos fires once, the pass turns
// the registers into panel readings, input states and icon pictures, runs the
// notice and alarm triggers, and stops its timer.
class DisplayCycle : public QObject {
    Q_OBJECT
public:
    DisplayCycle(const RuntimeSettings &settings, const DeviceImage &image, DisplaySurface &surface,
                 QObject *parent = nullptr);

    IntervalTimer Reloj_Graficos{QStringLiteral("Reloj_Graficos"), 100};

    // Notices 1 and 2, then the alarm; called once per pass after the icons.
    void setTriggers(std::function<void(const InputState &)> triggers) {
        m_triggers = std::move(triggers);
    }

    const InputState &inputs() const { return m_inputs; }
    double panelValue(int p) const { return m_panelValue.at(p - 1); }
    // What panel p shows: a number, or no number ("--", "Error B=0", empty).
    const PanelReading &reading(int p) const { return m_reading.at(p - 1); }
    PictureCache &pictures() { return m_pictures; }

    void Reloj_GraficosTimer();

signals:
    // A picture that cannot be loaded (once per file), a trigger that
    // failed: for an error box once the pass is over.
    void tell(const OperatorMessage &message);

private:
    void updatePanels();
    void updateIcons();

    const RuntimeSettings &m_settings;
    const DeviceImage &m_image;
    DisplaySurface &m_surface;
    std::function<void(const InputState &)> m_triggers;

    InputState m_inputs;
    std::array<double, 4> m_panelValue{};
    std::array<PanelReading, 4> m_reading;
    PictureCache m_pictures;
    QSet<QString> m_reportedPictures; // files whose failure was already shown
};
