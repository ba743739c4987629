#pragma once

#include "plant/MqttClient.h"
#include "settings/Settings.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
template <typename T> class QFutureWatcher;

// "Planta": the link that publishes the live image and the log to the
// plant's MQTT broker, with a connection test that never blocks the window.
class PagePlanta : public QWidget {
    Q_OBJECT
public:
    PagePlanta(EditorState &state, QWidget *parent = nullptr);
    ~PagePlanta() override;

    void load();
    // What the save takes from the controls: the whole section.
    void fill(Settings &saved) const;

    void Check_PlantaClick(bool ticked);
    void Check_TLSClick(bool ticked);
    void Boton_ProbarClick();
    bool probing() const;
    // Limit of a test connection (tests make it short).
    void setProbeTimeoutMs(int ms) { m_probeMs = ms; }

    QCheckBox *Check_Planta = nullptr;
    QLineEdit *Texto_Servidor = nullptr;
    QLineEdit *Texto_Puerto = nullptr;
    QLineEdit *Texto_Estacion = nullptr;
    QLineEdit *Texto_Usuario = nullptr;
    QLineEdit *Texto_Clave = nullptr;
    QCheckBox *Check_SinCifrar = nullptr;
    QCheckBox *Check_TLS = nullptr;
    QLineEdit *Texto_CA = nullptr;
    QLineEdit *Texto_Prefijo = nullptr;
    QPushButton *Boton_Probar = nullptr;
    QLabel *Etiqueta_Prueba = nullptr; // the test's result

private:
    PlantSettings settingsNow() const;
    void probed(const MqttClient::ProbeResult &result);
    void showResult(const MqttClient::ProbeResult &result);

    EditorState &m_state;
    QFutureWatcher<MqttClient::ProbeResult> *m_probe = nullptr;
    int m_probeMs = 10000;
    bool m_probing = false;
};
