/*
 * Builds the alarm page: an alarm sound box whose switch, path and test drive the shared
 * AlarmPlayer, a mail server panel, and two e-mail notices that each have a test send. load copies
 * EditorState into the controls. The click handlers write switches and chosen paths straight back
 * into EditorState, and fill copies the remaining texts into the Settings to save. A test send
 * composes the message from the fields on the GUI thread, asks for confirmation, then runs
 * sendMail on a worker thread. While that send is under way, the notice's QFutureWatcher sits in
 * m_sends until the result is shown.
 */
#include "editor/PageAlarma.h"

#include "common/AppError.h"
#include "common/Guard.h"
#include "common/MessageBoxes.h"
#include "editor/EditorWidgets.h"
#include "notify/AlarmPlayer.h"
#include "notify/Notices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

using namespace EditorWidgets;

namespace {
// The test button compares its caption with kProbar to tell whether a test is playing, so the two
// captions must stay different.
const QString kProbar = QStringLiteral("Probar Alarma");
const QString kDetener = QStringLiteral("Detener Alarma!");

// Makes a named, sunken panel at a fixed geometry inside parent; both mail panels are built with
// it.
QFrame *panel(QWidget *parent, const char *name, const QRect &geometry) {
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    f->setGeometry(geometry);
    return f;
}
} // namespace

// Yes lets the test go on; the send uses the texts in the fields, not the saved ones.
QString PageAlarma::testQuestion() {
    return QStringLiteral("Debe guardar los cambios, si ya guardo los cambios haga click en Yes, "
                          "sino presione No y guarde los cambios");
}

PageAlarma::PageAlarma(EditorState &state, const FileChooser &chooseFile, AlarmPlayer *player,
                       QWidget *parent)
    : QWidget(parent), m_state(state), m_chooseFile(chooseFile), m_player(player) {
    setObjectName(QStringLiteral("Hoja_Alarma"));

    QGroupBox *alarm =
        group(this, "Grupo_Alarma", QStringLiteral(" Alarma Sonora  "), {12, 6, 674, 118});
    CheckAlarma1 = checkBox(alarm, "CheckAlarma1", QStringLiteral("Habilitar Alarma "), {20, 26});
    note(alarm, QStringLiteral("Alarma activada por la entrada 16 de Dravik"), {210, 27});
    label(alarm, QStringLiteral("MP3:"), {20, 58});
    Texto_Alarma1 = edit(alarm, "Texto_Alarma1", {66, 54, 368, 27});
    Texto_Alarma1->setReadOnly(true);
    // Lets eventFilter turn a double-click on the read-only path into a file search.
    Texto_Alarma1->installEventFilter(this);
    note(alarm, QStringLiteral("Ubicacion en disco del archivo de sonido MP3"), {68, 84});
    Boton_BuscaAlarma1 =
        button(alarm, "Boton_BuscaAlarma1", QStringLiteral("Examinar"), {444, 53, 92, 29});
    Boton_BuscaAlarma1->setToolTip(QStringLiteral("Buscar MP3 para Alarma 1"));
    Boton_TestAlarma1 = button(alarm, "Boton_TestAlarma1", kProbar, {544, 53, 120, 29});
    Boton_TestAlarma1->setToolTip(QStringLiteral("Probar Alarma 1"));
    // The alarm controls start disabled; ticking the box, by hand or in load, enables them through
    // CheckAlarma1Click.
    for (QWidget *w :
         {static_cast<QWidget *>(Texto_Alarma1), static_cast<QWidget *>(Boton_BuscaAlarma1),
          static_cast<QWidget *>(Boton_TestAlarma1)})
        w->setEnabled(false);

    QGroupBox *mail =
        group(this, "Grupo_Mail", QStringLiteral("  Avisos por E-mail  "), {12, 130, 674, 428});
    QFrame *server = panel(mail, "Panel_Servidor", {10, 24, 654, 240});
    QLabel *heading = label(server,
                            QStringLiteral("Configurar el servidor de salida de tu sistema de "
                                           "correo electronico."),
                            {10, 6});
    // Bold widens the text, so adjustSize resizes the label to fit it.
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->adjustSize();
    struct Field {
        QLineEdit **edit;
        const char *name;
        const char *label;
        QRect geometry;
    };
    const Field fields[] = {
        {&texto_smtp, "texto_smtp", "Server SMTP", {124, 34, 200, 27}},
        {&texto_puerto, "texto_puerto", "Puerto", {454, 34, 80, 27}},
        {&texto_email, "texto_email", "E-mail", {124, 68, 200, 27}},
        {&texto_usuario, "texto_usuario", "Usuario", {124, 102, 200, 27}},
        {&texto_clave, "texto_clave", "Clave", {454, 102, 190, 27}},
        {&texto_destino, "texto_destino", "E-mail Destino", {124, 136, 520, 27}},
    };
    for (const Field &f : fields) {
        // Edits left of x 300 get their label at the panel's left edge, the others at 340, in both
        // cases 4 pixels below the edit's top; texto_puerto at x 454 gets its label at 340. The
        // edit made next is written through f.edit into its member.
        const int labelX = f.geometry.x() < 300 ? 10 : 340;
        label(server, QString::fromLatin1(f.label), {labelX, f.geometry.y() + 4});
        *f.edit = edit(server, f.name, f.geometry);
    }
    label(server, QStringLiteral("Re-envio cada"), {340, 72});
    texto_tiempo_envio =
        dropDown(server, "texto_tiempo_envio",
                 {QStringLiteral("1 Hora"), QStringLiteral("2 Horas"), QStringLiteral("4 Horas"),
                  QStringLiteral("8 Horas"), QStringLiteral("12 Horas")},
                 {454, 68, 120, 27});
    texto_clave->setEchoMode(QLineEdit::Password);
    // One "*" per character, as the operator expects from a password box.
    texto_clave->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));

    check_smtps = checkBox(server, "check_smtps", QStringLiteral("SMTPS"), {546, 38});
    check_smtps->setToolTip(
        QStringLiteral("Conexion cifrada desde el inicio (TLS), como en el puerto 465"));
    label(server, QStringLiteral("Certificado CA"), {10, 174});
    texto_ca = edit(server, "texto_ca", {124, 170, 420, 27});
    // fill trims the path, so a path of blanks alone is saved as empty.
    texto_ca->setPlaceholderText(QStringLiteral("Vacio: las autoridades del sistema"));
    boton_ca = button(server, "boton_ca", QStringLiteral("Examinar"), {552, 169, 92, 29});
    boton_ca->setToolTip(QStringLiteral("Buscar el certificado de la autoridad del servidor"));
    check_sin_cifrar =
        checkBox(server, "check_sin_cifrar", QStringLiteral("Enviar sin cifrar"), {10, 208});
    note(server,
         QStringLiteral("Solo si el servidor no cifra: el usuario y la clave viajan legibles"),
         {166, 209});

    QFrame *notices = panel(mail, "Panel_Envios", {10, 272, 654, 150});
    // Builds the two notices side by side: n is 1 and 2, x is 10 and 332, the input named in the
    // note is 14 + n (15 and 16), and object names end in n.
    for (int i = 0; i < 2; ++i) {
        const int n = i + 1;
        const int x = 10 + 322 * i;
        const QByteArray suffix = QByteArray::number(n);
        check_envio[i] = checkBox(notices, ("check_envio" + suffix).constData(),
                                  QStringLiteral("Habilitar Envio %1").arg(n), {x, 8});
        note(notices, QStringLiteral("Envio activado por la entrada %1 de Dravik").arg(14 + n),
             {x, 32});
        label(notices, QStringLiteral("Asunto %1").arg(n), {x, 58});
        texto_asunto[i] =
            edit(notices, ("texto_asunto" + suffix).constData(), {x + 86, 54, 218, 27});
        label(notices, QStringLiteral("Mensaje %1").arg(n), {x, 90});
        texto_mensaje[i] =
            edit(notices, ("texto_mensaje" + suffix).constData(), {x + 86, 86, 218, 27});
        boton_envio[i] = button(notices, ("boton_envio" + suffix).constData(),
                                QStringLiteral("Probar Envio %1").arg(n), {x + 86, 116, 136, 29});
        Etiqueta_Enviando[i] = note(notices, QStringLiteral("Enviando..."), {x + 230, 122},
                                    ("Etiqueta_Enviando" + suffix).constData());
        // updateNoticeControls shows it only while a test of this notice is out.
        Etiqueta_Enviando[i]->hide();
        for (QWidget *w :
             {static_cast<QWidget *>(texto_asunto[i]), static_cast<QWidget *>(texto_mensaje[i]),
              static_cast<QWidget *>(boton_envio[i])})
            w->setEnabled(false);
        // The lambdas pass the 1-based notice number, and the handlers subtract 1 to index the
        // arrays.
        connect(check_envio[i], &QCheckBox::toggled, this,
                [this, n](bool ticked) { check_envioClick(n, ticked); });
        connect(boton_envio[i], &QPushButton::clicked, this, [this, n] { boton_envioClick(n); });
    }

    connect(CheckAlarma1, &QCheckBox::toggled, this, &PageAlarma::CheckAlarma1Click);
    connect(Boton_BuscaAlarma1, &QPushButton::clicked, this, &PageAlarma::Boton_BuscaAlarma1Click);
    connect(Boton_TestAlarma1, &QPushButton::clicked, this, &PageAlarma::Boton_TestAlarma1Click);
    connect(boton_ca, &QPushButton::clicked, this, &PageAlarma::boton_caClick);
}

void PageAlarma::load() {
    Texto_Alarma1->setText(m_state.AlarmSoundPath);
    // On a clear box, setChecked(true) emits toggled, so CheckAlarma1Click enables the controls
    // and sets up the player. A clear box left clear emits nothing, which is why the else branch
    // disables the controls itself.
    if (m_state.AlarmEnabled == 1) {
        CheckAlarma1->setChecked(true);
    } else {
        CheckAlarma1->setChecked(false);
        Texto_Alarma1->setEnabled(false);
        Boton_BuscaAlarma1->setEnabled(false);
        Boton_TestAlarma1->setEnabled(false);
        // Any value other than 1 is stored back as 0.
        m_state.AlarmEnabled = 0;
    }

    texto_smtp->setText(m_state.SmtpServer);
    texto_email->setText(m_state.MailFrom);
    texto_usuario->setText(m_state.SmtpUser);
    texto_clave->setText(m_state.SmtpPassword);
    texto_destino->setText(m_state.MailTo);
    texto_puerto->setText(m_state.SmtpPort);
    selectPosition(texto_tiempo_envio, m_state.ResendIndex);
    // Only the value 1 ticks either protection box.
    check_smtps->setChecked(m_state.SmtpImplicitTls == 1);
    check_sin_cifrar->setChecked(m_state.SmtpAllowClear == 1);
    texto_ca->setText(m_state.SmtpCaFile);

    const int flags[] = {m_state.Mail1Enabled, m_state.Mail2Enabled};
    const QString subjects[] = {m_state.Mail1Subject, m_state.Mail2Subject};
    const QString bodies[] = {m_state.Mail1Body, m_state.Mail2Body};
    for (int i = 0; i < 2; ++i) {
        // As with the alarm, ticking emits toggled, and check_envioClick enables the texts and the
        // test button; the else branch leaves the test button as it stands.
        if (flags[i] == 1) {
            check_envio[i]->setChecked(true);
        } else {
            check_envio[i]->setChecked(false);
            texto_asunto[i]->setEnabled(false);
            texto_mensaje[i]->setEnabled(false);
        }
        texto_asunto[i]->setText(subjects[i]);
        texto_mensaje[i]->setText(bodies[i]);
        // Shows the start of a text that is longer than its field.
        texto_asunto[i]->setCursorPosition(0);
        texto_mensaje[i]->setCursorPosition(0);
    }
}

void PageAlarma::CheckAlarma1Click(bool ticked) {
    // Writes the switch into EditorState at once, because fill does not carry it.
    m_state.AlarmEnabled = ticked ? 1 : 0;
    Texto_Alarma1->setEnabled(ticked);
    Boton_BuscaAlarma1->setEnabled(ticked);
    Boton_TestAlarma1->setEnabled(ticked);
    // The file name takes effect at the player's next open only.
    if (m_player) {
        m_player->setEnabled(ticked);
        // Uses the path in EditorState, which Boton_BuscaAlarma1Click keeps equal to the edit.
        m_player->setFileName(m_state.AlarmSoundPath);
    }
}

void PageAlarma::Boton_BuscaAlarma1Click() {
    const QString path = m_chooseFile(this, FileDialogs::alarmaDialogo());
    // An empty answer leaves the old path in place.
    if (path.isEmpty())
        return;
    m_state.AlarmSoundPath = path;
    Texto_Alarma1->setText(path);
}

// The caption is the only record of a running test.
void PageAlarma::Boton_TestAlarma1Click() {
    // Without a player the button does nothing and its caption stays.
    if (!m_player)
        return;
    guarded(this, [this] {
        // setText comes after Play, so if opening or playing throws, the caption stays kProbar and
        // the next click tries again.
        if (Boton_TestAlarma1->text() == kProbar) {
            m_player->setFileName(m_state.AlarmSoundPath);
            m_player->Open();
            m_player->Play();
            Boton_TestAlarma1->setText(kDetener);
        } else {
            Boton_TestAlarma1->setText(kProbar);
            m_player->Stop();
        }
    });
}

bool PageAlarma::eventFilter(QObject *watched, QEvent *event) {
    // This acts only while the path edit is enabled; returning true keeps the edit from handling
    // the double-click itself.
    if (watched == Texto_Alarma1 && event->type() == QEvent::MouseButtonDblClick &&
        Texto_Alarma1->isEnabled()) {
        Boton_BuscaAlarma1Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PageAlarma::check_envioClick(int notice, bool ticked) {
    // notice 1 writes Mail1Enabled; any other number writes Mail2Enabled.
    const int i = notice - 1;
    (notice == 1 ? m_state.Mail1Enabled : m_state.Mail2Enabled) = ticked ? 1 : 0;
    texto_asunto[i]->setEnabled(ticked);
    texto_mensaje[i]->setEnabled(ticked);
    // Recomputes the test button and the sending label from the box and the running test.
    updateNoticeControls(notice);
}

void PageAlarma::boton_caClick() {
    const QString path = m_chooseFile(this, FileDialogs::certificadoDialogo());
    // An empty answer keeps the current certificate path.
    if (!path.isEmpty())
        texto_ca->setText(path);
}

bool PageAlarma::sending(int notice) const {
    // A watcher is stored from the start of a test until its finished signal, so this is true
    // exactly while a test of that notice is out.
    return m_sends[notice - 1] != nullptr;
}

void PageAlarma::updateNoticeControls(int notice) {
    const int i = notice - 1;
    // The button is enabled only when the box is ticked and no test is out, so one notice never
    // runs two tests at once; the other notice stays free.
    boton_envio[i]->setEnabled(check_envio[i]->isChecked() && !sending(notice));
    Etiqueta_Enviando[i]->setVisible(sending(notice));
}

// A test goes out with the texts as they stand in the fields, on a thread of
// its own: the window and the station's timers go on meanwhile.
void PageAlarma::boton_envioClick(int notice) {
    const int i = notice - 1;
    // Repeats the button's conditions for direct calls.
    if (!check_envio[i]->isChecked() || sending(notice))
        return;
    MailMessage message;
    // The fields are read here, on the GUI thread. When guarded returns false, no question is
    // asked and nothing is sent.
    const bool composed = guarded(this, [&] {
        message = composeMail(texto_email->text(), texto_destino->text(), texto_smtp->text(),
                              texto_puerto->text(), texto_usuario->text(), texto_clave->text(),
                              texto_asunto[i]->text(), texto_mensaje[i]->text());
        message.implicitTls = check_smtps->isChecked();
        message.allowClear = check_sin_cifrar->isChecked();
        message.caFile = texto_ca->text().trimmed();
    });
    if (!composed)
        return;
    // Any answer but Yes drops the test before a watcher exists.
    if (MessageBoxes::show(this, MessageBoxes::Kind::Warning, testQuestion(),
                           MessageBoxes::Buttons::YesNo) != MessageBoxes::Answer::Yes)
        return;

    auto *watcher = new QFutureWatcher<SendResult>(this);
    // Stored before the send starts, so sending() is already true when updateNoticeControls
    // disables the button and shows the label.
    m_sends[i] = watcher;
    updateNoticeControls(notice);
    connect(watcher, &QFutureWatcher<SendResult>::finished, this, [this, notice, watcher] {
        // The slot is cleared and the controls restored before testSent opens its message box, so
        // the button is usable again behind it.
        m_sends[notice - 1] = nullptr;
        const SendResult result = watcher->result();
        // deleteLater is used because the watcher is still emitting the signal this lambda
        // handles.
        watcher->deleteLater();
        updateNoticeControls(notice);
        testSent(notice, result);
    });
    // message and timeouts are captured by value, so the worker thread reads no widget and no
    // member of the page.
    const SmtpTimeouts timeouts = m_timeouts;
    watcher->setFuture(QtConcurrent::run([message, timeouts] {
        SendResult r;
        r.sent = sendMail(message, &r.error, timeouts, nullptr, &r.fault);
        return r;
    }));
}

void PageAlarma::testSent(int notice, const SendResult &result) {
    // Runs on the GUI thread, from the finished handler.
    if (result.sent) {
        MessageBoxes::show(this, MessageBoxes::Kind::Plain,
                           QStringLiteral("El Mensaje %1 se envió correctamente").arg(notice));
    } else {
        // A fault of the connection's protection names its cause and the
        // setting to change; any other failure gets the usual words.
        MessageBoxes::show(this, MessageBoxes::Kind::Error,
                           Notices::failureText(result.fault, result.error),
                           MessageBoxes::Buttons::Yes);
    }
}

void PageAlarma::fill(Settings &saved) const {
    // The alarm and notice switches and the alarm path are not taken here; the click handlers
    // write them into EditorState.
    saved.SmtpServer = texto_smtp->text();
    saved.MailFrom = texto_email->text();
    saved.SmtpPort = texto_puerto->text();
    saved.ResendIndex = listPosition(texto_tiempo_envio);
    saved.SmtpUser = texto_usuario->text();
    saved.SmtpPassword = texto_clave->text();
    saved.MailTo = texto_destino->text();
    saved.Mail1Subject = texto_asunto[0]->text();
    saved.Mail1Body = texto_mensaje[0]->text();
    saved.Mail2Subject = texto_asunto[1]->text();
    saved.Mail2Body = texto_mensaje[1]->text();
    saved.SmtpImplicitTls = check_smtps->isChecked() ? 1 : 0;
    saved.SmtpAllowClear = check_sin_cifrar->isChecked() ? 1 : 0;
    // Trimmed as in the test send, so both use the same file name.
    saved.SmtpCaFile = texto_ca->text().trimmed();
}
