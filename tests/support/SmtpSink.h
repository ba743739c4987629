#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// The test SMTP server (tests/support/smtp_server.py on Debian's aiosmtpd)
// as a child process on a free port of 127.0.0.1; its events arrive as
// JSON lines.
class SmtpSink {
public:
    explicit SmtpSink(const QStringList &options = {});
    ~SmtpSink();

    int port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }

    QList<QJsonObject> events(const QString &kind);
    bool waitFor(const QString &kind, int count, int timeoutMs = 5000);
    // Reads what the server has written so far without running the event loop.
    void readNow(int waitMs);

private:
    void pump();

    QProcess m_process;
    int m_port = 0;
    QList<QJsonObject> m_events;
};

// Certificates for the mail server tests, made with openssl in a folder of
// their own: an authority, a server certificate it signed for 127.0.0.1 and
// "localhost", one it signed for another host name, and a second authority
// with a server certificate of its own (the one a stranger would show).
class MailCertificates {
public:
    MailCertificates();
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString caFile() const { return file("ca.crt"); }
    QString otherCaFile() const { return file("other-ca.crt"); }
    // Server options for SmtpSink: "--tls" or "--smtps" with a certificate
    // and its key; kind is "server" (ours), "other-host" or "stranger".
    QStringList serve(const char *option, const char *kind) const;

private:
    QString file(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    bool run(const QStringList &args);

    QTemporaryDir m_dir;
    QString m_error;
};

// A port on 127.0.0.1 that nobody listens on: bound once, then released.
int deadPort();

} // namespace TestSupport
