/*
 * Builds the form for the MQTT link settings. load copies m_state.Plant into the controls.
 * settingsNow reads them back, trimming text and applying defaults, and fill stores that in the
 * saved settings. Boton_ProbarClick checks the settings, then runs MqttClient::probe on another
 * thread through QtConcurrent::run. A QFutureWatcher reports the answer through probed on the
 * page's thread. m_probing and the disabled button allow one test at a time.
 */
#include "editor/PagePlanta.h"

#include "editor/EditorWidgets.h"

#include <QCheckBox>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

using namespace EditorWidgets;

PagePlanta::PagePlanta(EditorState &state, QWidget *parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("Hoja_Planta"));

    QGroupBox *box = group(this, "Grupo_Planta", QStringLiteral("  Enlace con la Planta (MQTT)  "),
                           {12, 6, 674, 556});
    Check_Planta =
        checkBox(box, "Check_Planta", QStringLiteral("Publicar datos en el servidor"), {20, 30});
    note(box, QStringLiteral("Envia el estado en vivo y los registros guardados al servidor MQTT"),
         {20, 56});

    // The table pairs each edit member with its object name, label and geometry, so one loop
    // builds all seven rows.
    struct Field {
        QLineEdit **edit;
        const char *name;
        const char *label;
        QRect geometry;
    };
    const Field fields[] = {
        {&Texto_Servidor, "Texto_Servidor", "Servidor", {150, 90, 300, 27}},
        {&Texto_Puerto, "Texto_Puerto", "Puerto", {150, 126, 90, 27}},
        {&Texto_Estacion, "Texto_Estacion", "Estacion", {150, 162, 300, 27}},
        {&Texto_Prefijo, "Texto_Prefijo", "Prefijo", {150, 214, 300, 27}},
        {&Texto_Usuario, "Texto_Usuario", "Usuario", {150, 250, 300, 27}},
        {&Texto_Clave, "Texto_Clave", "Clave", {150, 286, 300, 27}},
        {&Texto_CA, "Texto_CA", "Certificado CA", {150, 404, 500, 27}},
    };
    for (const Field &f : fields) {
        // The label is placed 4 px below the edit's top so that it lines up with the edit's text.
        label(box, QString::fromLatin1(f.label), {20, f.geometry.y() + 4});
        *f.edit = edit(box, f.name, f.geometry);
    }
    note(box, QStringLiteral("Vacio: 1883, o 8883 con TLS"), {250, 130});
    note(box, QStringLiteral("Vacio: el nombre del equipo. Letras, digitos, - y _"), {150, 190});
    Texto_Clave->setEchoMode(QLineEdit::Password);
    // Whoever listens on the network reads a user and password sent without
    // TLS: they go only over TLS unless the operator ticks this.
    note(box, QStringLiteral("El usuario y la clave solo se envian con TLS, salvo que marque:"),
         {150, 316});
    Check_SinCifrar = checkBox(box, "Check_SinCifrar",
                               QStringLiteral("Enviar usuario y clave sin cifrar"), {150, 336});
    Check_TLS = checkBox(box, "Check_TLS", QStringLiteral("Conexion segura (TLS)"), {20, 370});
    note(
        box,
        QStringLiteral("Archivo del certificado que firmo el del servidor; vacio: los del sistema"),
        {150, 434});

    Boton_Probar =
        button(box, "Boton_Probar", QStringLiteral("Probar Conexion"), {20, 476, 150, 29});
    Etiqueta_Prueba = label(box, QString(), {182, 476}, "Etiqueta_Prueba");
    // Two lines beside the button: some reasons name the settings to change.
    Etiqueta_Prueba->setWordWrap(true);
    // The height holds two text lines plus 2 px, so the layout does not move when the text wraps.
    Etiqueta_Prueba->setFixedSize(480, 2 * Etiqueta_Prueba->fontMetrics().lineSpacing() + 2);

    connect(Check_Planta, &QCheckBox::toggled, this, &PagePlanta::Check_PlantaClick);
    connect(Check_TLS, &QCheckBox::toggled, this, &PagePlanta::Check_TLSClick);
    connect(Boton_Probar, &QPushButton::clicked, this, &PagePlanta::Boton_ProbarClick);
}

PagePlanta::~PagePlanta() {
    // A test still out finishes on its own; its answer goes nowhere.
    if (m_probe)
        m_probe->disconnect(this);
}

void PagePlanta::load() {
    const PlantSettings &p = m_state.Plant;
    Texto_Servidor->setText(p.Servidor);
    // A port of 0 is shown empty, so the note's default port applies.
    Texto_Puerto->setText(p.Puerto > 0 ? QString::number(p.Puerto) : QString());
    Texto_Estacion->setText(p.Estacion);
    // The placeholder shows the host's station name while the field is empty.
    Texto_Estacion->setPlaceholderText(PlantSettings::hostStation());
    Texto_Usuario->setText(p.Usuario);
    Texto_Clave->setText(p.Clave);
    Texto_CA->setText(p.CA);
    Texto_Prefijo->setText(p.Prefijo);
    Check_SinCifrar->setChecked(p.SinCifrar);
    Check_TLS->setChecked(p.TLS);
    // Called directly because setChecked emits toggled only on a change. With TLS off and the box
    // already unchecked, the CA field would otherwise keep its state from construction.
    Check_TLSClick(p.TLS);
    Check_Planta->setChecked(p.Habilitado);
    // Called directly for the same reason as Check_TLSClick above.
    Check_PlantaClick(p.Habilitado);
}

PlantSettings PagePlanta::settingsNow() const {
    PlantSettings p = m_state.Plant; // a key the page does not show keeps what was read
    p.Habilitado = Check_Planta->isChecked();
    p.Servidor = Texto_Servidor->text().trimmed();
    // A port that is not a number in 1..65535 is the default port.
    const int port = Texto_Puerto->text().trimmed().toInt();
    p.Puerto = port >= 1 && port <= 65535 ? port : 0;
    p.Estacion = Texto_Estacion->text().trimmed();
    // The user and password are not trimmed, so any spaces in them are kept.
    p.Usuario = Texto_Usuario->text();
    p.Clave = Texto_Clave->text();
    p.TLS = Check_TLS->isChecked();
    p.SinCifrar = Check_SinCifrar->isChecked();
    p.CA = Texto_CA->text().trimmed();
    p.Prefijo = Texto_Prefijo->text().trimmed();
    if (p.Prefijo.isEmpty())
        p.Prefijo = PlantSettings::defaultPrefix();
    return p;
}

void PagePlanta::fill(Settings &saved) const {
    saved.Plant = settingsNow();
}

void PagePlanta::Check_PlantaClick(bool ticked) {
    // Only this flag reaches the state at once; the other fields reach it only through fill.
    m_state.Plant.Habilitado = ticked;
}

void PagePlanta::Check_TLSClick(bool ticked) {
    Texto_CA->setEnabled(ticked);
    // With TLS the choice has nothing to allow; it is kept as it was.
    Check_SinCifrar->setEnabled(!ticked);
}

bool PagePlanta::probing() const {
    return m_probing;
}

// The test runs away from the window; the button waits for its answer.
void PagePlanta::Boton_ProbarClick() {
    // A click while a test is running is ignored.
    if (probing())
        return;
    const PlantSettings settings = settingsNow();
    QString bad = settings.invalidReason();
    if (bad.isEmpty())
        bad = settings.unusableReason();
    // A reason found with an empty server does not stop the test; the probe itself answers for
    // that case.
    if (!bad.isEmpty() && !settings.Servidor.isEmpty()) {
        showResult({false, bad});
        return;
    }
    m_probing = true;
    Boton_Probar->setEnabled(false);
    Etiqueta_Prueba->setText(QStringLiteral("Probando la conexion..."));
    // The watcher is created and connected once and then reused, so each test calls probed once.
    if (!m_probe) {
        m_probe = new QFutureWatcher<MqttClient::ProbeResult>(this);
        connect(m_probe, &QFutureWatcherBase::finished, this,
                [this] { probed(m_probe->result()); });
    }
    // The limit and the settings are copied into the lambda, so the other thread does not read the
    // page.
    const int ms = m_probeMs;
    m_probe->setFuture(
        QtConcurrent::run([settings, ms] { return MqttClient::probe(settings, ms); }));
}

// Called on the page's thread when the watcher reports that the test has finished.
void PagePlanta::probed(const MqttClient::ProbeResult &result) {
    m_probing = false;
    Boton_Probar->setEnabled(true);
    showResult(result);
}

void PagePlanta::showResult(const MqttClient::ProbeResult &result) {
    Etiqueta_Prueba->setText(result.text);
    QPalette pal = Etiqueta_Prueba->palette();
    // Green marks a test that succeeded; red marks one that failed.
    pal.setColor(QPalette::WindowText, result.ok ? QColor(0, 128, 0) : QColor(255, 0, 0));
    Etiqueta_Prueba->setPalette(pal);
}
