/*
 * Builds eight groups, each holding a checkbox, a label and a caption edit, for the main window's
 * buttons. Ticking a checkbox enables that group's label and edit and writes "Si" or "No" into
 * m_state.Buttons. load copies the captions from the state for buttons flagged "Si". fill copies
 * the text of all eight edits into the saved settings, whether the button is on or not.
 */
#include "editor/PageMenu.h"

#include "editor/EditorWidgets.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

using namespace EditorWidgets;

PageMenu::PageMenu(EditorState &state, QWidget *parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("Hoja_Menu"));
    // For example, n = 5 gives column 1 and row 0, so the group is placed at (354, 10).
    for (int n = 1; n <= 8; ++n) {
        // Buttons 1 to 4 in the left column, 5 to 8 in the right one.
        const int column = (n - 1) / 4;
        const int row = (n - 1) % 4;
        const QByteArray suffix = QByteArray::number(n);
        QGroupBox *g =
            group(this, ("Grupo_Boton" + suffix).constData(), QStringLiteral("Boton %1").arg(n),
                  {12 + column * 342, 10 + row * 134, 332, 124});
        Grupo_Boton[n - 1] = g;
        Habilita_Boton[n - 1] = checkBox(g, ("Habilita_Boton" + suffix).constData(),
                                         QStringLiteral("Habilitado"), {20, 30});
        Etiqueta_btn[n - 1] = label(g, QStringLiteral("Texto de Botón"), {20, 66},
                                    ("Etiqueta_btn" + suffix).constData());
        Texto_Boton[n - 1] = edit(g, ("Texto_Boton" + suffix).constData(), {140, 62, 170, 27},
                                  QStringLiteral("Boton %1").arg(n));
        // Typing is limited to 15 characters.
        Texto_Boton[n - 1]->setMaxLength(15);
        Etiqueta_btn[n - 1]->setEnabled(false);
        Texto_Boton[n - 1]->setEnabled(false);
        connect(Habilita_Boton[n - 1], &QCheckBox::toggled, this,
                [this, n](bool ticked) { Habilita_BotonClick(n, ticked); });
    }
}

void PageMenu::load() {
    for (int n = 1; n <= 8; ++n) {
        const Settings::Button &b = m_state.Buttons[n - 1];
        // Ticking the box emits toggled, which runs Habilita_BotonClick and enables the edit.
        if (b.Enabled == QLatin1String("Si")) {
            Habilita_Boton[n - 1]->setChecked(true);
            // The limit is for typing: a longer caption from the file stays whole.
            Texto_Boton[n - 1]->setMaxLength(std::max(15, int(b.Text.size())));
            Texto_Boton[n - 1]->setText(b.Text);
        } else if (b.Enabled == QLatin1String("No")) {
            Habilita_Boton[n - 1]->setChecked(false);
        }
    }
}

void PageMenu::Habilita_BotonClick(int n, bool ticked) {
    Etiqueta_btn[n - 1]->setEnabled(ticked);
    Texto_Boton[n - 1]->setEnabled(ticked);
    m_state.Buttons[n - 1].Enabled = ticked ? QStringLiteral("Si") : QStringLiteral("No");
}

// fill reads slots 0 to 7 directly. It writes no Enabled flag, because Habilita_BotonClick has
// already put that in the state.
void PageMenu::fill(Settings &saved) const {
    for (int n = 0; n < 8; ++n)
        saved.Buttons[n].Text = Texto_Boton[n]->text();
}
