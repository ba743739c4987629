#pragma once

#include <QDialog>

class CommandOutput;
class QLabel;
class QMovie;

// FEspera: the small modal window shown while a command pulse runs. It
// closes itself when the pulse is over, after telling a failure in an error
// box; the operator cannot close it.
class TFEspera : public QDialog {
    Q_OBJECT
public:
    explicit TFEspera(CommandOutput &output, QWidget *parent = nullptr);

    // Shows the pulse the output has started until it is over.
    static void showWhile(CommandOutput &output, QWidget *parent);

    QLabel *const Txt_Aviso;
    QLabel *const Gif;

    // Closes the window from the program (the only way it closes).
    void closeByProgram();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pulseFinished(const QString &failure);

    QMovie *m_movie = nullptr;
    bool m_closingByProgram = false;
};
