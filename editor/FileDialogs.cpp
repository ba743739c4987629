/*
 * Describes the editor's four open-file dialogs as FileDialogRequest values and turns a request
 * into a Qt file dialog. nameFilters() converts the pipe-separated filter list into Qt's form.
 * create() builds the Qt-drawn dialog and, for picture requests, adds a preview label that follows
 * the highlighted file. choose() runs the dialog modally and returns the chosen path.
 */
#include "editor/FileDialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <memory>

namespace FileDialogs {

// The picture dialogs start in the img folder beside the program and show a preview. The sound and
// certificate dialogs have no initial folder and show no preview.
FileDialogRequest imagenDialog(const QString &exeDir) {
    return {QStringLiteral("Imagen Principal de Fondo"),
            QStringLiteral("All (*.png;*.jpg;*.jpeg)|*.png;*.gif;*.jpg;*.jpeg|"
                           "Portable Network Graphics (*.png)|*.png|"
                           "JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg"),
            exeDir + QStringLiteral("/img"), true};
}

FileDialogRequest iconoDialog(const QString &exeDir) {
    return {QStringLiteral("Seleccione Imagen para Icono"),
            QStringLiteral("All (*.png;*.gif;*.jpg;*.jpeg)|*.png;*.gif;*.jpg;*.jpeg|"
                           "Portable Network Graphics (*.png)|*.png|"
                           "CompuServe GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg)|*.jpg|"
                           "JPEG Image File (*.jpeg)|*.jpeg"),
            exeDir + QStringLiteral("/img"), true};
}

FileDialogRequest alarmaDialogo() {
    return {QStringLiteral("Alarma Sonora"), QStringLiteral("Archivo Sonido MP3|*.mp3"), QString(),
            false};
}

FileDialogRequest certificadoDialogo() {
    return {QStringLiteral("Certificado CA"),
            QStringLiteral("Certificado PEM (*.pem;*.crt)|*.pem;*.crt|Todos los archivos (*)|*"),
            QString(), false};
}

QStringList nameFilters(const QString &filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Entries come in description/pattern pairs, and a trailing description without patterns is
    // dropped. For example, "Portable Network Graphics (*.png)|*.png" becomes "Portable Network
    // Graphics (*.png) (*.png)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // The dialog takes the patterns from the last parentheses and, with
        // the details hidden, shows what stands before them.
        out << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    return out;
}

namespace {

void showPreview(QLabel *preview, const QString &path) {
    QImageReader reader(path);
    // Applies the orientation stored in the image, so photos preview upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A folder, or a file that is not a picture, clears the preview and shows the placeholder
    // again.
    if (image.isNull()) {
        preview->setPixmap(QPixmap());
        preview->setText(QStringLiteral("(Ninguna)"));
        return;
    }
    preview->setPixmap(QPixmap::fromImage(image.scaled(
        preview->contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace

QFileDialog *create(QWidget *parent, const FileDialogRequest &request) {
    auto *dialog = new QFileDialog(parent, request.title, request.initialDir);
    // The preview relies on the dialog's own grid layout, which only the Qt-drawn dialog has.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    // Exactly one file, which must already exist.
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(nameFilters(request.filter));

    if (request.picturePreview) {
        if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
            auto *preview = new QLabel(QStringLiteral("(Ninguna)"), dialog);
            preview->setObjectName(QStringLiteral("Preview"));
            preview->setFixedSize(180, 180);
            preview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            preview->setAlignment(Qt::AlignCenter);
            // Placed in row 1, in a new column to the right of the present ones. With any other
            // layout, no preview is added.
            grid->addWidget(preview, 1, grid->columnCount(), 1, 1, Qt::AlignTop);
            QObject::connect(dialog, &QFileDialog::currentChanged, preview,
                             [preview](const QString &path) { showPreview(preview, path); });
        }
    }
    return dialog;
}

QString choose(QWidget *parent, const FileDialogRequest &request) {
    // The unique_ptr deletes the dialog once it closes, even though it has a parent, and deleting
    // it also removes it from that parent.
    std::unique_ptr<QFileDialog> dialog(create(parent, request));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

} // namespace FileDialogs
