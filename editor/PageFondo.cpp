/*
 * Builds the background page: a 700 x 530 picture with the path edit and a search button under it.
 * load and the search show the picture through PictureLoader, and fill saves the edit's text.
 */
#include "editor/PageFondo.h"

#include "common/AppError.h"
#include "common/Guard.h"
#include "display/PictureLoader.h"
#include "editor/EditorWidgets.h"

#include <QLineEdit>
#include <QPushButton>

using namespace EditorWidgets;

PageFondo::PageFondo(EditorState &state, const FileChooser &chooseFile, QWidget *parent)
    : QWidget(parent), m_state(state), m_chooseFile(chooseFile) {
    setObjectName(QStringLiteral("Hoja_Fondo"));
    Fondo1 = new PictureBox(this);
    Fondo1->setObjectName(QStringLiteral("Fondo1"));
    Fondo1->setGeometry(0, 0, 700, 530);
    // The built-in picture stays when load cannot read the stored one.
    Fondo1->setPixmap(QPixmap(QStringLiteral(":/builtin/welcome.jpg")));
    Texto_Path_Imagen = edit(this, "Texto_Path_Imagen", {4, 536, 570, 27});
    Boton_BuscaImagen =
        button(this, "Boton_BuscaImagen", QStringLiteral("Examinar..."), {582, 535, 114, 29});
    Boton_BuscaImagen->setToolTip(QStringLiteral("Buscar Imagen de Fondo"));
    Boton_BuscaImagen->setCursor(Qt::PointingHandCursor);

    connect(Boton_BuscaImagen, &QPushButton::clicked, this, &PageFondo::Boton_BuscaImagenClick);
    connect(Fondo1, &PictureBox::doubleClicked, this, &PageFondo::Boton_BuscaImagenClick);
}

void PageFondo::load(QStringList &failures) {
    Texto_Path_Imagen->setText(m_state.BackgroundPath);
    // A failure is collected rather than thrown on, so load returns normally.
    try {
        Fondo1->setPixmap(PictureLoader::load(m_state.BackgroundPath));
    } catch (const AppError &e) {
        failures << e.text();
    }
}

void PageFondo::Boton_BuscaImagenClick() {
    const QString path = m_chooseFile(this, FileDialogs::imagenDialog(m_state.ExeDir));
    if (path.isEmpty())
        return;
    m_state.BackgroundPath = path;
    Texto_Path_Imagen->setText(path);
    // The path is stored before the picture loads, so a picture that fails still leaves the new
    // path in EditorState and in the edit.
    guarded(this, [&] { Fondo1->setPixmap(PictureLoader::load(path)); });
}

void PageFondo::fill(Settings &saved) const {
    // Text typed into the edit is saved without the picture being reloaded.
    saved.BackgroundPath = Texto_Path_Imagen->text();
}
