#pragma once

#include "common/IntervalTimer.h"
#include "common/OperatorMessage.h"
#include "notify/SendNotice.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

class MailSender;
struct InputState;

// The two e-mail notices: notice 1 follows input 15, notice 2 input 16. The
// resend timer is the only memory of an episode: running means the notice went
// out for the current "on" period of its input.
//
// Each notice is composed on the window thread from the settings of the
// moment and handed to a sender of its own, which runs the SMTP exchange on
// another thread: at most one send per notice is in flight, and its result
// comes back to the window thread.
//
// A first send that fails is tried again, silently, after one minute, then
// two, four, eight... until it goes or the resend period comes; from then on
// the resends take over. While a notice has not gone out the status text
// says so, with the time of the next try.
class Notices : public QObject {
    Q_OBJECT
public:
    static constexpr int kFirstRetryMs = 60 * 1000;

    // firstRetryMs: the wait before the first retry of a failed first send
    // (tests make it short); each further retry waits twice as long.
    Notices(const RuntimeSettings &settings, QObject *parent = nullptr,
            int firstRetryMs = kFirstRetryMs);

    // One display pass for notice 1 or 2: stops the resend timer when the input
    // is off; sends at once and starts the timer when the input is on and the
    // timer stopped. Does nothing unless the notice is enabled (exactly 1).
    // Never throws: a failed first send is silent. The send is handed over
    // before evaluate() returns; the exchange itself goes on meanwhile.
    void evaluate(int notice, const InputState &inputs);

    IntervalTimer &timer(int notice);
    // The retry of a failed first send; runs only while one is due.
    QTimer &retryTimer(int notice);

    // Resend period for a stored choice: 0..4 give 1, 2, 4, 8, 12 hours, any
    // other value 1 hour.
    static int resendIntervalMs(int resendIndex);

    // Tests only: a short resend period, short SMTP time limits.
    void setResendIntervalOverrideMs(int ms) { m_intervalOverrideMs = ms; }
    void setTimeouts(const SmtpTimeouts &timeouts) { m_timeouts = timeouts; }

    // A send of this notice is in flight.
    bool sending(int notice) const;

    static QString resendErrorText();
    // What a failed resend or test says: a fault of the connection's
    // protection in its own words, which name the setting to change;
    // anything else in the usual words.
    static QString failureText(MailFault fault, const QString &error);

    // For the status bar: which notices have not gone out, why when the
    // connection's protection is the cause, and when the next try comes
    // ("Aviso 2 no enviado (reintento 14:32:05)"); empty when all went.
    // The detail gives each notice's own error.
    QString statusText() const;
    QString statusDetail() const;

public slots:
    // Resend with the settings as they are now. A failure is told (tell());
    // while a notice's box is up, its further failures add no other box.
    void Reloj_Mails1Timer();
    void Reloj_Mails2Timer();

signals:
    // A send was handed to the notice's sender.
    void handedOver(int notice, bool firstSend);
    // After every attempt, first sends (and their retries) and resends alike,
    // on the window thread.
    void attempted(int notice, bool firstSend, bool sent, const QString &error,
                   MailFault fault = MailFault::None);
    // statusText() or statusDetail() changed.
    void statusChanged();
    // A resend failed: what the operator reads, in an error box.
    void tell(const OperatorMessage &message);

private:
    void send(int notice, bool firstSend);
    void finished(int notice, bool sent, const QString &error, MailFault fault);
    void record(int notice, bool firstSend, bool sent, const QString &error, MailFault fault);
    void retry(int notice);
    void tellFailure(int notice, const QString &title, const QString &text, bool yesButton);

    // Where a notice stands between its first send and the moment it goes.
    struct Progress {
        bool retrying = false; // the first send has not gone and the resend period has not come
        int retries = 0;       // retries of the first send so far in this episode
        bool unsent = false;   // the last attempt failed
        QDateTime nextTry;     // of a retry or a resend; invalid when none is due
        MailFault fault = MailFault::None;
        QString error;
    };

    const RuntimeSettings &m_settings;
    IntervalTimer Reloj_Mails1;
    IntervalTimer Reloj_Mails2;
    std::array<MailSender *, 2> m_senders{};
    std::array<bool, 2> m_inFlightFirst{}; // the send in flight is a first send
    // A new episode began while the last send still ran: its first send
    // goes out when that one is done.
    std::array<bool, 2> m_firstPending{};
    SmtpTimeouts m_timeouts;
    int m_intervalOverrideMs = 0;
    int m_firstRetryMs;
    std::array<QTimer, 2> m_retry;
    std::array<Progress, 2> m_progress;
};
