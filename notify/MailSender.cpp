#include "notify/MailSender.h"

MailSender::MailSender(QObject *parent)
    : QObject(parent), m_cancel(std::make_shared<std::atomic<bool>>(false)) {}

MailSender::~MailSender() {
    m_cancel->store(true);
    if (m_thread.joinable())
        m_thread.join();
}

bool MailSender::send(const MailMessage &message, const SmtpTimeouts &timeouts) {
    if (m_busy)
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the previous send has already reported
    m_busy = true;
    m_thread = std::thread([this, message, timeouts, cancel = m_cancel] {
        QString error;
        MailFault fault = MailFault::None;
        const bool sent = sendMail(message, &error, timeouts, cancel.get(), &fault);
        // Posted to the owner's thread; the destructor waits for this thread
        // before the object goes, and a result still queued then is dropped.
        QMetaObject::invokeMethod(
            this,
            [this, sent, error, fault] {
                m_busy = false;
                emit finished(sent, error, fault);
            },
            Qt::QueuedConnection);
    });
    return true;
}
