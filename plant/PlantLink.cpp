/*
 * Drives the plant worker from the window's side. configure starts or replaces the worker when the
 * settings change. showLive sends live snapshots at most once a second and drops any unchanged
 * one. A 250 ms poll turns the worker's status into stateChanged, emitted only when the state or
 * the reason changes. shutdown stops the worker and resets what is shown.
 */
#include "plant/PlantLink.h"

#include "device/DeviceImage.h"
#include "display/DisplayCycle.h"
#include "settings/Settings.h"

PlantLink::PlantLink(QObject *parent) : QObject(parent) {
    m_liveLater.setSingleShot(true);
    connect(&m_liveLater, &QTimer::timeout, this, &PlantLink::sendLive);
    m_statusPoll.setInterval(250);
    connect(&m_statusPoll, &QTimer::timeout, this, &PlantLink::pollStatus);
}

PlantLink::~PlantLink() {
    shutdown(1500);
}

void PlantLink::configure(const PlantSettings &settings, const QString &databasePath) {
    const bool on = settings.Habilitado && !settings.Servidor.isEmpty();
    // A running worker with the same settings and path is left alone; any change builds a new one.
    if (m_worker && on && settings == m_settings && databasePath == m_databasePath)
        return;
    m_settings = settings;
    m_databasePath = databasePath;
    if (!on) {
        shutdown(0); // the link finishes its goodbye on its own thread
        return;
    }
    PlantWorker::Options options = m_options;
    options.settings = settings;
    options.databasePath = databasePath;
    // The new worker is constructed while the old one is still alive, and the old one is destroyed
    // only by this assignment.
    m_worker = std::make_unique<PlantWorker>(options, m_worker.get());
    // Cleared so that the current snapshot goes to the new worker even when the old one already
    // had it.
    m_sentLive.reset();
    if (m_waitingLive)
        sendLive();
    m_statusPoll.start();
    pollStatus();
}

void PlantLink::shutdown(int waitMs) {
    m_statusPoll.stop();
    m_liveLater.stop();
    if (m_worker) {
        m_worker->stop(waitMs);
        m_worker.reset();
    }
    if (m_shownState) {
        m_shownState.reset();
        m_shownReason.clear();
        emit stateChanged(PlantWorker::State::Connecting, QString()); // hidden again
    }
}

PlantPayloads::Live PlantLink::liveOf(const RuntimeSettings &settings, const DeviceImage &image,
                                      const DisplayCycle &display, bool connected, bool silent) {
    PlantPayloads::Live live;
    live.conectado = connected;
    live.sinRespuesta = silent;
    const InputState &inputs = display.inputs();
    for (int n = 0; n < 16; ++n)
        live.entradas[n] = inputs.isOn(n + 1) ? 1 : 0;
    for (int n = 0; n < 6; ++n)
        live.palabras[n] = image.regs[n];
    for (int p = 1; p <= 4; ++p) {
        const RuntimeSettings::Panel &panel = settings.Panels[p - 1];
        // Disabled panels are left out, so valores can hold fewer than four entries, each keeping
        // its panel number.
        if (!RuntimeSettings::isOn(panel.Enabled))
            continue;
        PlantPayloads::Live::Value v;
        v.panel = p;
        v.titulo = QStringLiteral("Panel %1").arg(p);
        v.unidad = panel.Unit;
        // As the panel shows it: the number rounded as shown, none while the
        // panel shows no number.
        if (const PanelReading &reading = display.reading(p); reading.shown())
            v.valor = reading.number;
        live.valores.push_back(v);
    }
    return live;
}

void PlantLink::showLive(const PlantPayloads::Live &live) {
    // Always kept, even when not sent now, so that sendLive or configure can send it later.
    m_waitingLive = live;
    if (!m_worker || (m_sentLive && *m_sentLive == live)) {
        m_liveLater.stop();
        return;
    }
    // Example: if the last send was 300 ms ago, the timer starts for 700 ms. Calls arriving before
    // it fires only replace m_waitingLive, and the timer sends the latest one.
    if (m_sinceLive.isValid() && m_sinceLive.elapsed() < 1000) {
        if (!m_liveLater.isActive())
            m_liveLater.start(int(1000 - m_sinceLive.elapsed()));
        return;
    }
    sendLive();
}

void PlantLink::sendLive() {
    if (!m_worker || !m_waitingLive)
        return;
    // Checked again because the waiting snapshot may have gone back to the one already sent.
    if (m_sentLive && *m_sentLive == *m_waitingLive)
        return;
    // Stamped at the moment of sending, not when showLive received the snapshot.
    m_worker->setLive(PlantPayloads::live(*m_waitingLive, QDateTime::currentDateTimeUtc()));
    m_sentLive = m_waitingLive;
    m_sinceLive.start();
}

std::optional<PlantWorker::Status> PlantLink::status() const {
    if (!m_worker)
        return std::nullopt;
    return m_worker->status();
}

QString PlantLink::stateText(PlantWorker::State state) {
    switch (state) {
    case PlantWorker::State::Online:
        return QStringLiteral("Planta: en linea");
    case PlantWorker::State::Down:
        return QStringLiteral("Planta: sin enlace");
    case PlantWorker::State::Connecting:
        break;
    }
    return QStringLiteral("Planta: conectando");
}

void PlantLink::pollStatus() {
    if (!m_worker)
        return;
    const PlantWorker::Status s = m_worker->status();
    // m_shownState is empty after a shutdown, so the first poll afterwards always emits.
    if (m_shownState == s.state && m_shownReason == s.reason)
        return;
    m_shownState = s.state;
    m_shownReason = s.reason;
    emit stateChanged(s.state, s.reason);
}
