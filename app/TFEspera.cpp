/*
 * Shows a small fixed-size modal window while a CommandOutput is busy, and closes it when that
 * output reports it has finished. showWhile creates the dialog only while the output is busy and
 * runs it with exec(). The constructor connects the output's finished signal to pulseFinished,
 * which shows any failure text in an error box and then calls closeByProgram. That call sets a
 * flag and ends the dialog. Until the flag is set, reject, closeEvent and the Escape key all leave
 * the window open.
 */
#include "app/TFEspera.h"

#include "common/AppInfo.h"
#include "common/MessageBoxes.h"
#include "common/Resources.h"
#include "device/CommandOutput.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QScreen>

namespace {
const QString kGifResource = QStringLiteral(":/builtin/espera.gif");
}

TFEspera::TFEspera(CommandOutput &output, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      Txt_Aviso(new QLabel(this)), Gif(new QLabel(this)) {
    setObjectName(QStringLiteral("FEspera"));
    initBuiltinResources();
    setWindowTitle(QStringLiteral("Envio de Comando"));
    setFixedSize(329, 100);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    Gif->setObjectName(QStringLiteral("Gif"));
    Gif->setGeometry(16, 18, 64, 64);
    Gif->setAlignment(Qt::AlignCenter);
    // The animation is created only when the resource exists; otherwise Gif stays an empty label
    // and m_movie stays null.
    if (QFile::exists(kGifResource)) {
        m_movie = new QMovie(kGifResource, QByteArray(), this);
        Gif->setMovie(m_movie);
        m_movie->start();
    }

    Txt_Aviso->setObjectName(QStringLiteral("Txt_Aviso"));
    Txt_Aviso->setText(QStringLiteral("Enviando Instrucciones al Equipo!"));
    QFont bold = Txt_Aviso->font();
    bold.setBold(true);
    Txt_Aviso->setFont(bold);
    Txt_Aviso->setGeometry(92, 38, 229, 24);

    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - rect().center());

    // Connected in the constructor, before showWhile calls exec(), so a finished signal delivered
    // while the dialog's event loop runs reaches pulseFinished.
    connect(&output, &CommandOutput::finished, this,
            [this](int, const QString &failure) { pulseFinished(failure); });
}

void TFEspera::showWhile(CommandOutput &output, QWidget *parent) {
    // Nothing but the finished signal closes the window, so for an output that is not busy no
    // window is created at all.
    if (!output.busy())
        return;
    auto *espera = new TFEspera(output, parent);
    // exec() frees the window once it has closed itself.
    espera->setAttribute(Qt::WA_DeleteOnClose);
    espera->exec();
}

void TFEspera::pulseFinished(const QString &failure) {
    if (!failure.isEmpty())
        MessageBoxes::showTitled(this, MessageBoxes::Kind::Error, AppInfo::title(), failure);
    closeByProgram();
}

void TFEspera::closeByProgram() {
    // Set before done() so that the reject and closeEvent overrides let this close through.
    m_closingByProgram = true;
    done(QDialog::Accepted);
}

void TFEspera::reject() {
    // Any other rejection, such as one coming from the window system, is swallowed while the flag
    // is false.
    if (m_closingByProgram)
        QDialog::reject();
}

void TFEspera::closeEvent(QCloseEvent *event) {
    if (!m_closingByProgram) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFEspera::keyPressEvent(QKeyEvent *event) {
    // Esc would reject the dialog; the window closes only by itself.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
