#include "notify/Notices.h"

#include "common/AppError.h"
#include "common/AppInfo.h"
#include "device/InputState.h"
#include "notify/MailSender.h"
#include "notify/SendNotice.h"
#include "settings/Settings.h"

namespace {
constexpr int kHourMs = 3600 * 1000;

// The cause in a few words, where the operator has a setting to change.
QString shortCause(MailFault fault) {
    switch (fault) {
    case MailFault::NoTls:
        return QStringLiteral("servidor sin cifrado");
    case MailFault::Certificate:
        return QStringLiteral("certificado rechazado");
    case MailFault::CaFile:
        return QStringLiteral("falta el certificado CA");
    case MailFault::Handshake:
        return QStringLiteral("fallo el cifrado");
    case MailFault::None:
    case MailFault::Other:
        break;
    }
    return {};
}
} // namespace

Notices::Notices(const RuntimeSettings &settings, QObject *parent, int firstRetryMs)
    : QObject(parent), m_settings(settings),
      Reloj_Mails1(QStringLiteral("Reloj_Mails1"), kHourMs, this),
      Reloj_Mails2(QStringLiteral("Reloj_Mails2"), kHourMs, this),
      m_firstRetryMs(qMax(1, firstRetryMs)) {
    connect(&Reloj_Mails1, &QTimer::timeout, this, &Notices::Reloj_Mails1Timer);
    connect(&Reloj_Mails2, &QTimer::timeout, this, &Notices::Reloj_Mails2Timer);
    for (int notice = 1; notice <= 2; ++notice) {
        auto *sender = new MailSender(this);
        connect(sender, &MailSender::finished, this,
                [this, notice](bool sent, const QString &error, MailFault fault) {
                    finished(notice, sent, error, fault);
                });
        m_senders[notice - 1] = sender;
        QTimer &retryTimer = m_retry[notice - 1];
        retryTimer.setObjectName(QStringLiteral("Reintento_Mails%1").arg(notice));
        retryTimer.setSingleShot(true);
        connect(&retryTimer, &QTimer::timeout, this, [this, notice] { retry(notice); });
    }
}

bool Notices::sending(int notice) const {
    return m_senders[notice - 1]->busy();
}

IntervalTimer &Notices::timer(int notice) {
    return notice == 1 ? Reloj_Mails1 : Reloj_Mails2;
}

QTimer &Notices::retryTimer(int notice) {
    return m_retry[notice - 1];
}

int Notices::resendIntervalMs(int resendIndex) {
    static const int hours[] = {1, 2, 4, 8, 12};
    if (resendIndex < 0 || resendIndex > 4)
        return kHourMs;
    return hours[resendIndex] * kHourMs;
}

QString Notices::resendErrorText() {
    return QStringLiteral(
        "Se produjo un error en el envio de mensajes por e-mail, revise configuracion");
}

QString Notices::failureText(MailFault fault, const QString &error) {
    return shortCause(fault).isEmpty() ? resendErrorText() : error;
}

QString Notices::statusText() const {
    QStringList unsent;
    QDateTime next;
    QString cause;
    for (int i = 0; i < 2; ++i) {
        const Progress &p = m_progress[i];
        if (!p.unsent)
            continue;
        unsent << QString::number(i + 1);
        if (p.nextTry.isValid() && (!next.isValid() || p.nextTry < next))
            next = p.nextTry;
        if (const QString c = shortCause(p.fault); !c.isEmpty())
            cause = c;
    }
    if (unsent.isEmpty())
        return {};
    QString text = unsent.size() == 1
                       ? QStringLiteral("Aviso %1 no enviado").arg(unsent.first())
                       : QStringLiteral("Avisos 1 y 2 no enviados");
    if (!cause.isEmpty())
        text += QStringLiteral(": ") + cause;
    if (next.isValid())
        text += QStringLiteral(" (reintento %1)").arg(next.toString(QStringLiteral("HH:mm:ss")));
    return text;
}

QString Notices::statusDetail() const {
    QStringList lines;
    for (int i = 0; i < 2; ++i) {
        if (m_progress[i].unsent)
            lines << QStringLiteral("Aviso %1: %2").arg(i + 1).arg(m_progress[i].error);
    }
    return lines.join(u'\n');
}

void Notices::evaluate(int notice, const InputState &inputs) {
    const int enabled = notice == 1 ? m_settings.Mail1Enabled : m_settings.Mail2Enabled;
    if (enabled != 1)
        return;
    IntervalTimer &t = timer(notice);
    Progress &p = m_progress[notice - 1];
    if (!inputs.isOn(notice == 1 ? 15 : 16)) {
        t.stop();
        m_firstPending[notice - 1] = false;
        // The episode is over: no further try, but a notice that never went
        // stays reported until one goes.
        m_retry[notice - 1].stop();
        p.retrying = false;
        if (p.nextTry.isValid()) {
            p.nextTry = QDateTime();
            emit statusChanged();
        }
        return;
    }
    if (t.isActive())
        return;
    // The timer runs before the send is handed over, so that a failure
    // reported at once knows when the first resend comes.
    t.setInterval(m_intervalOverrideMs > 0 ? m_intervalOverrideMs
                                           : resendIntervalMs(m_settings.ResendIndex));
    t.start();
    p.retrying = true;
    p.retries = 0;
    send(notice, true); // the first send of an episode fails silently
}

void Notices::Reloj_Mails1Timer() {
    m_progress[0].retrying = false;
    m_retry[0].stop();
    send(1, false);
}
void Notices::Reloj_Mails2Timer() {
    m_progress[1].retrying = false;
    m_retry[1].stop();
    send(2, false);
}

void Notices::retry(int notice) {
    if (timer(notice).isActive() && m_progress[notice - 1].retrying)
        send(notice, true);
}

void Notices::send(int notice, bool firstSend) {
    MailSender *sender = m_senders[notice - 1];
    if (sender->busy()) {
        // One send per notice at a time. A resend tick while the last one
        // is still out adds nothing; a new episode's first send follows it.
        if (firstSend)
            m_firstPending[notice - 1] = true;
        return;
    }
    const QString subject = notice == 1 ? m_settings.Mail1Subject : m_settings.Mail2Subject;
    const QString body = notice == 1 ? m_settings.Mail1Body : m_settings.Mail2Body;
    MailMessage message;
    try {
        // Composed from the settings as they are now: the editor may have
        // changed them since the episode began.
        message = composeNotice(m_settings, subject, body);
    } catch (const AppError &e) {
        emit attempted(notice, firstSend, false, e.text(), MailFault::Other);
        record(notice, firstSend, false, e.text(), MailFault::Other);
        if (!firstSend)
            tellFailure(notice, AppInfo::title(), e.text(), false);
        return;
    }
    m_inFlightFirst[notice - 1] = firstSend;
    sender->send(message, m_timeouts);
    emit handedOver(notice, firstSend);
}

void Notices::finished(int notice, bool sent, const QString &error, MailFault fault) {
    const bool firstSend = m_inFlightFirst[notice - 1];
    emit attempted(notice, firstSend, sent, error, fault);
    record(notice, firstSend, sent, error, fault);
    if (!sent && !firstSend)
        tellFailure(notice, QStringLiteral("Error"), failureText(fault, error), true);
    if (m_firstPending[notice - 1]) {
        // A new episode began meanwhile: its first send goes now.
        m_firstPending[notice - 1] = false;
        m_retry[notice - 1].stop();
        m_progress[notice - 1].retrying = true;
        m_progress[notice - 1].retries = 0;
        send(notice, true);
    }
}

// After each attempt: a notice that went clears its report; a first send
// that failed is tried again after 1, 2, 4... times the first wait, as long
// as that comes before the next resend.
void Notices::record(int notice, bool firstSend, bool sent, const QString &error,
                     MailFault fault) {
    Progress &p = m_progress[notice - 1];
    QTimer &retryTimer = m_retry[notice - 1];
    if (sent) {
        retryTimer.stop();
        const bool wasReported = p.unsent;
        p = Progress();
        if (wasReported)
            emit statusChanged();
        return;
    }
    p.unsent = true;
    p.error = error;
    p.fault = fault;
    const IntervalTimer &t = timer(notice);
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 resendInMs = t.isActive() ? qMax(0, t.remainingTime()) : -1;
    p.nextTry = resendInMs >= 0 ? now.addMSecs(resendInMs) : QDateTime();
    if (firstSend && p.retrying && resendInMs >= 0) {
        const qint64 wait = qint64(m_firstRetryMs) << qMin(p.retries, 30);
        if (wait < resendInMs) {
            ++p.retries;
            retryTimer.start(int(wait));
            p.nextTry = now.addMSecs(wait);
        } else {
            p.retrying = false; // the resend comes first
        }
    }
    emit statusChanged();
}

// The box comes once the tick's handler has returned: a timer does not fire
// again while its own handler waits in a modal box, and resends must go on
// at their period while nobody closes it. A failure while the notice's box
// is still up adds no second box.
void Notices::tellFailure(int notice, const QString &title, const QString &text, bool yesButton) {
    emit tell({OperatorMessage::Kind::Error, title, text,
               yesButton ? OperatorMessage::Buttons::Yes : OperatorMessage::Buttons::Ok,
               QStringLiteral("Reloj_Mails%1@%2").arg(notice).arg(quintptr(this), 0, 16)});
}
