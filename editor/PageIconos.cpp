/*
 * Builds sixteen groups, each holding a checkbox, ON and OFF labels and two picture boxes, and
 * keeps them in step with m_state.Icons. load copies each icon's flag and picture paths from the
 * state into the controls. Ticking a checkbox enables that group's labels and boxes and writes
 * "Si" or "No" back to the state. Double-clicking an enabled box asks for a file through
 * m_chooseFile, and if the picture loads it is shown and its path stored. The constructor makes
 * the connections, so a checkbox that load ticks also runs Habilita_ImagenClick.
 */
#include "editor/PageIconos.h"

#include "common/AppError.h"
#include "common/Guard.h"
#include "display/PictureLoader.h"
#include "editor/EditorWidgets.h"

#include <QCheckBox>
#include <QGroupBox>

using namespace EditorWidgets;

namespace {
const QString kHint = QStringLiteral("Doble Click para Cambiar la Imagen");

// Creates a sunken 68 by 68 picture box at the given place inside the group, which owns it as its
// Qt parent. It starts disabled until its icon's checkbox is ticked.
PictureBox *iconBox(QWidget *parent, const QByteArray &name, QPoint at) {
    auto *box = new PictureBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(at.x(), at.y(), 68, 68);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setLineWidth(2);
    box->setToolTip(kHint);
    box->setEnabled(false);
    return box;
}
} // namespace

PageIconos::PageIconos(EditorState &state, const FileChooser &chooseFile, QWidget *parent)
    : QWidget(parent), m_state(state), m_chooseFile(chooseFile) {
    setObjectName(QStringLiteral("Hoja_Iconos"));
    // n runs from 1 so that it matches the object names and captions, and each array slot is n -
    // 1.
    for (int n = 1; n <= 16; ++n) {
        // Four columns: bits 1 to 4 in the first, top to bottom.
        const int column = (n - 1) / 4;
        // For example, n = 6 gives column 1 and row 1, so the group is placed at x 6 + 173 = 179
        // and y 4 + 141 = 145.
        const int row = (n - 1) % 4;
        const QByteArray suffix = QByteArray::number(n);
        QGroupBox *g = group(this, ("Grupo_Imagen" + suffix).constData(),
                             QStringLiteral("Imagen Bit %1").arg(n),
                             {6 + column * 173, 4 + row * 141, 167, 137});
        Grupo_Imagen[n - 1] = g;
        Habilita_Imagen[n - 1] = checkBox(g, ("Habilita_Imagen" + suffix).constData(),
                                          QStringLiteral("Habilitada"), {12, 24});
        Etiqueta_On[n - 1] = label(g, QStringLiteral("ON"), {34, 48});
        Etiqueta_Off[n - 1] = label(g, QStringLiteral("OFF"), {108, 48});
        Imagen_On[n - 1] = iconBox(g, "Imagen_On" + suffix, {12, 64});
        Imagen_Off[n - 1] = iconBox(g, "Imagen_Off" + suffix, {88, 64});
        // The labels start disabled, like the picture boxes, until the checkbox is ticked.
        Etiqueta_On[n - 1]->setEnabled(false);
        Etiqueta_Off[n - 1]->setEnabled(false);

        // Each lambda captures n by value, so every control reports its own 1-based index.
        connect(Habilita_Imagen[n - 1], &QCheckBox::toggled, this,
                [this, n](bool ticked) { Habilita_ImagenClick(n, ticked); });
        connect(Imagen_On[n - 1], &PictureBox::doubleClicked, this,
                [this, n] { ImagenDblClick(n, true); });
        connect(Imagen_Off[n - 1], &PictureBox::doubleClicked, this,
                [this, n] { ImagenDblClick(n, false); });
    }
}

void PageIconos::load(QStringList &failures) {
    for (int n = 1; n <= 16; ++n) {
        const Settings::Icon &icon = m_state.Icons[n - 1];
        // A box is unchecked from construction, so setChecked(false) emits no toggled and changes
        // nothing else.
        if (icon.Enabled == QLatin1String("No")) {
            Habilita_Imagen[n - 1]->setChecked(false);
            continue;
        }
        // Any flag other than "No" and "Si" leaves the group as it was constructed.
        if (icon.Enabled != QLatin1String("Si"))
            continue;
        // From the unchecked starting state this emits toggled, which runs Habilita_ImagenClick:
        // it enables the group's controls and writes "Si" again.
        Habilita_Imagen[n - 1]->setChecked(true);
        for (const auto &[box, path] : {std::pair{Imagen_On[n - 1], icon.OnPath},
                                        std::pair{Imagen_Off[n - 1], icon.OffPath}}) {
            // Each picture is tried on its own, so a failed on picture does not stop the off
            // picture. A failed box keeps its previous pixmap.
            try {
                box->setPixmap(PictureLoader::load(path));
            } catch (const AppError &e) {
                failures << e.text();
            }
        }
    }
}

void PageIconos::Habilita_ImagenClick(int n, bool ticked) {
    Etiqueta_On[n - 1]->setEnabled(ticked);
    Etiqueta_Off[n - 1]->setEnabled(ticked);
    Imagen_On[n - 1]->setEnabled(ticked);
    Imagen_Off[n - 1]->setEnabled(ticked);
    // The stored flag follows the checkbox, so a later save sees the change.
    m_state.Icons[n - 1].Enabled = ticked ? QStringLiteral("Si") : QStringLiteral("No");
}

void PageIconos::ImagenDblClick(int n, bool on) {
    PictureBox *box = on ? Imagen_On[n - 1] : Imagen_Off[n - 1];
    // The method is public, so a call for a box whose icon is off returns here.
    if (!box->isEnabled())
        return;
    // An empty path means no file was chosen.
    const QString path = m_chooseFile(this, FileDialogs::iconoDialog(m_state.ExeDir));
    if (path.isEmpty())
        return;
    // A file whose picture does not load is not taken.
    guarded(this, [&] {
        // The picture is loaded before the path is assigned, so a throw from PictureLoader::load
        // skips the assignment and the stored path is unchanged.
        box->setPixmap(PictureLoader::load(path));
        (on ? m_state.Icons[n - 1].OnPath : m_state.Icons[n - 1].OffPath) = path;
    });
}
