/*
 * Builds the communication page: six serial-port lists, a start-up connection switch, and a
 * logging switch with its period list. load and fill move list positions between EditorState and
 * the lists in the order serialLists gives. The logging switch alone writes its state into
 * EditorState, as the text "Si" or "No", through Habilita_DBClick.
 */
#include "editor/PageComunicacion.h"

#include "editor/EditorWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

using namespace EditorWidgets;

PageComunicacion::PageComunicacion(EditorState &state, QWidget *parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("Hoja_Comunicacion"));

    QGroupBox *port =
        group(this, "Grupo_Puerto", QStringLiteral("  Config. Puerto Serie  "), {12, 10, 674, 360});
    // One row per serial list: the member to set, its object name, label, optional note and
    // entries.
    struct Row {
        QComboBox **list;
        const char *name;
        const char *label;
        const char *note;
        QStringList entries;
    };
    const Row rows[] = {
        {&Config_Puerto,
         "Config_Puerto",
         "Puerto de Conexion",
         nullptr,
         {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}},
        {&Config_Velocidad,
         "Config_Velocidad",
         "Velocidad de Conexion",
         "(Recomendado 115200)",
         {"4800", "9600", "14400", "19200", "38400", "56000", "57600", "115200", "128000",
          "256000"}},
        {&Config_DataBits, "Config_DataBits", "Data Bits", "(Recomendado 7)", {"5", "6", "7", "8"}},
        {&Config_StopBits, "Config_StopBits", "Stop Bits", "(Recomendado 1)", {"1", "1.5", "2"}},
        {&Config_Parity,
         "Config_Parity",
         "Parity",
         "(Recomendado Even)",
         {"None", "Odd", "Even", "Mark", "Space"}},
        {&Config_FlowControl,
         "Config_FlowControl",
         "Flow Control",
         "(Recomendado None)",
         {"Hardware", "Software", "None", "Custom"}},
    };
    // Rows start at y 36 and step by 40, so the six lists sit at 36 through 236, with labels and
    // notes 4 pixels lower to line up with the list text.
    int y = 36;
    for (const Row &row : rows) {
        label(port, QString::fromLatin1(row.label), {30, y + 4});
        *row.list = dropDown(port, row.name, row.entries, {230, y, 160, 27});
        if (row.note)
            note(port, QString::fromLatin1(row.note), {410, y + 4});
        y += 40;
    }

    // An unattended station connects by itself when it starts, and keeps
    // trying while the port is not there yet.
    Conectar_Al_Iniciar =
        checkBox(port, "Conectar_Al_Iniciar", QStringLiteral("Conectar al iniciar"), {410, 40});
    // Placed at y 282, below the last list, which ends at 263.
    QGroupBox *nota = group(port, "Grupo_Nota", QStringLiteral("NOTA"), {8, 282, 658, 68});
    note(nota,
         QStringLiteral("Intente cambiar solo el Puerto de Conexion, los demas valores de "
                        "conexion de Puerto Serie son "),
         {6, 20}, "Nota_Puerto1");
    note(nota, QStringLiteral("los optimos para la comunicacion con un equipo Zelio Logic"),
         {6, 42}, "Nota_Puerto2");

    QGroupBox *db =
        group(this, "Grupo_DB", QStringLiteral("  Config. Base de Datos  "), {12, 385, 674, 120});
    Habilita_DB = checkBox(db, "Habilita_DB", QStringLiteral("Habilitar Base de Datos"), {30, 34});
    Etiqueta_RecordTime =
        label(db, QStringLiteral("Grabar Registros cada"), {50, 76}, "Etiqueta_RecordTime");
    Selecciona_Tiempo = dropDown(
        db, "Selecciona_Tiempo",
        {"10 Seg.", "30 Seg.", "1 Min.", "5 Min.", "10 Min.", "30 Min.", "1 Hora", "2 Horas"},
        {230, 72, 160, 27});
    // Both stay disabled until the box is ticked, through Habilita_DBClick.
    Etiqueta_RecordTime->setEnabled(false);
    Selecciona_Tiempo->setEnabled(false);
    connect(Habilita_DB, &QCheckBox::toggled, this, &PageComunicacion::Habilita_DBClick);
}

// The order here must match the positions arrays in load and fill, which pair with these lists by
// index.
std::array<QComboBox *, 6> PageComunicacion::serialLists() const {
    return {Config_Puerto,   Config_Velocidad, Config_DataBits,
            Config_StopBits, Config_Parity,    Config_FlowControl};
}

void PageComunicacion::load() {
    const int positions[] = {m_state.PortIndex,     m_state.BaudIndex,   m_state.DataBitsIndex,
                             m_state.StopBitsIndex, m_state.ParityIndex, m_state.FlowControlIndex};
    const auto lists = serialLists();
    // Each stored position selects the entry at that index in the list of the same index.
    for (int i = 0; i < 6; ++i)
        selectPosition(lists[i], positions[i]);

    // Only "Si" ticks the box; any other text leaves it clear and is kept.
    if (m_state.DbEnabled == QLatin1String("Si"))
        Habilita_DB->setChecked(true);
    else if (m_state.DbEnabled == QLatin1String("No"))
        Habilita_DB->setChecked(false);
    // When the box's state changed above, its toggled signal has already enabled or disabled this
    // list through Habilita_DBClick.
    selectPosition(Selecciona_Tiempo, m_state.RecordSeconds);
    // Reads the start-up switch through connectAtStart rather than through a field.
    Conectar_Al_Iniciar->setChecked(m_state.connectAtStart());
}

void PageComunicacion::Habilita_DBClick(bool ticked) {
    Etiqueta_RecordTime->setEnabled(ticked);
    Selecciona_Tiempo->setEnabled(ticked);
    // DbEnabled is kept as the text that load compares against.
    m_state.DbEnabled = ticked ? QStringLiteral("Si") : QStringLiteral("No");
}

// DbEnabled is not written here, because it lives in EditorState; RecordSeconds gets a list
// position, just as load reads it.
void PageComunicacion::fill(Settings &saved) const {
    const auto lists = serialLists();
    int *const positions[] = {&saved.PortIndex,     &saved.BaudIndex,   &saved.DataBitsIndex,
                              &saved.StopBitsIndex, &saved.ParityIndex, &saved.FlowControlIndex};
    for (int i = 0; i < 6; ++i)
        *positions[i] = listPosition(lists[i]);
    saved.RecordSeconds = listPosition(Selecciona_Tiempo);
    saved.ConnectAtStart = Conectar_Al_Iniciar->isChecked() ? 1 : 0;
}
