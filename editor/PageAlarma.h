#pragma once

#include "editor/FileDialogs.h"
#include "notify/SendNotice.h"
#include "settings/Settings.h"

#include <QWidget>
#include <array>

class AlarmPlayer;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
template <typename T> class QFutureWatcher;

// "Alarmas": the alarm sound with its test, and the two e-mail notices with
// the mail server settings and a test send for each.
class PageAlarma : public QWidget {
    Q_OBJECT
public:
    // player: the main window's alarm player, which the alarm box and the
    // test drive; may be null.
    PageAlarma(EditorState &state, const FileChooser &chooseFile, AlarmPlayer *player,
               QWidget *parent = nullptr);

    // Load steps 14 to 16: the alarm, the server settings, the two notices.
    void load();
    // What the save takes from the controls: the mail server, the texts of
    // the notices and the connection's protection.
    void fill(Settings &saved) const;

    void CheckAlarma1Click(bool ticked);
    void Boton_BuscaAlarma1Click();
    void Boton_TestAlarma1Click();
    void check_envioClick(int notice, bool ticked);
    void boton_envioClick(int notice);
    void boton_caClick();

    bool sending(int notice) const;
    // Limits of a test exchange (tests make them short).
    void setSmtpTimeouts(const SmtpTimeouts &timeouts) { m_timeouts = timeouts; }

    static QString testQuestion();

    QCheckBox *CheckAlarma1 = nullptr;
    QLineEdit *Texto_Alarma1 = nullptr;
    QPushButton *Boton_BuscaAlarma1 = nullptr;
    QPushButton *Boton_TestAlarma1 = nullptr;

    QLineEdit *texto_smtp = nullptr;
    QLineEdit *texto_puerto = nullptr;
    QLineEdit *texto_email = nullptr;
    QComboBox *texto_tiempo_envio = nullptr;
    QLineEdit *texto_usuario = nullptr;
    QLineEdit *texto_clave = nullptr;
    QLineEdit *texto_destino = nullptr;
    // How the connection is protected: TLS from the first byte, the user
    // and password allowed without encryption, the server's authority.
    QCheckBox *check_smtps = nullptr;
    QCheckBox *check_sin_cifrar = nullptr;
    QLineEdit *texto_ca = nullptr;
    QPushButton *boton_ca = nullptr;

    std::array<QCheckBox *, 2> check_envio{};
    std::array<QLineEdit *, 2> texto_asunto{};
    std::array<QLineEdit *, 2> texto_mensaje{};
    std::array<QPushButton *, 2> boton_envio{};
    std::array<QLabel *, 2> Etiqueta_Enviando{}; // "Enviando..." while a test is out

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct SendResult {
        bool sent = false;
        QString error;
        MailFault fault = MailFault::None;
    };
    void testSent(int notice, const SendResult &result);
    void updateNoticeControls(int notice);

    EditorState &m_state;
    const FileChooser &m_chooseFile;
    AlarmPlayer *m_player;
    SmtpTimeouts m_timeouts;
    std::array<QFutureWatcher<SendResult> *, 2> m_sends{};
};
