/*
 * Starts the Python test SMTP server as a child process and turns its standard output into a port
 * number and a list of JSON events. It also builds openssl certificate sets and finds an unused
 * loopback port. The constructor blocks until the "PORT n" line has been read. events() and
 * waitFor() pull in any newer lines through pump() before filtering by the "event" field.
 * MailCertificates runs openssl in its own temporary folder, stops at the first failure and keeps
 * the failing command and its output in m_error.
 */
#include "tests/support/SmtpSink.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

SmtpSink::SmtpSink(const QStringList &options) {
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments(QStringList{sourceDir() + "/tests/support/smtp_server.py"} + options);
    // Only standard output is read as data; the server's errors go straight to the test's own
    // stderr.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    // Blocks until the port line arrives, or until 10 s pass with no output; if the server never
    // starts, port() stays 0.
    while (m_port == 0 && m_process.waitForReadyRead(10000))
        pump();
}

SmtpSink::~SmtpSink() {
    m_process.kill();
    m_process.waitForFinished(5000);
}

// Reads pending lines first, so each call sees everything written so far; events of other kinds
// stay in m_events for later calls.
QList<QJsonObject> SmtpSink::events(const QString &kind) {
    pump();
    QList<QJsonObject> out;
    for (const QJsonObject &e : m_events) {
        if (e.value("event").toString() == kind)
            out.append(e);
    }
    return out;
}

bool SmtpSink::waitFor(const QString &kind, int count, int timeoutMs) {
    // qWaitFor runs the event loop between checks, and each check pumps newly written lines.
    return QTest::qWaitFor([&] { return events(kind).size() >= count; }, timeoutMs);
}

void SmtpSink::readNow(int waitMs) {
    m_process.waitForReadyRead(waitMs);
    pump();
}

void SmtpSink::pump() {
    // Only whole lines are taken, and a partial line waits in QProcess's buffer for its newline; a
    // line that is not a JSON object becomes an empty object, which matches no kind.
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
        else if (!line.isEmpty())
            m_events.append(QJsonDocument::fromJson(line).object());
    }
}

MailCertificates::MailCertificates() {
    // Each call makes a fresh P-256 key, written unencrypted (-nodes) to name.key.
    const auto key = [](const QString &name) {
        return QStringList{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                           "-keyout", name + ".key"};
    };
    // Two authorities, each of which signs server certificates.
    for (const QString ca : {"ca", "other-ca"}) {
        // A self-signed authority valid for two days; the relative file names resolve inside m_dir
        // because run() works there.
        if (!run(QStringList{"req", "-x509"} + key(ca) +
                 QStringList{"-days", "2", "-subj", "/CN=Prueba " + ca, "-out", ca + ".crt"}))
            return;
    }
    // A leaf certificate: its file name, the authority that signs it, and its subjectAltName
    // entries.
    struct Leaf {
        const char *name;
        const char *ca;
        const char *names;
    };
    for (const Leaf &leaf : {Leaf{"server", "ca", "DNS:localhost,IP:127.0.0.1"},
                             Leaf{"other-host", "ca", "DNS:otro.test"},
                             Leaf{"stranger", "other-ca", "DNS:localhost,IP:127.0.0.1"}}) {
        const QString name = QLatin1String(leaf.name), ca = QLatin1String(leaf.ca);
        // Written by absolute path, yet openssl finds it as name + ".ext" because it runs in the
        // same folder.
        QFile ext(file(leaf.name) + ".ext");
        if (!ext.open(QIODevice::WriteOnly) ||
            ext.write(QByteArray("subjectAltName=") + leaf.names + '\n') < 0) {
            m_error = QStringLiteral("cannot write ") + ext.fileName();
            return;
        }
        ext.close();
        // A key and signing request first, then the CA signs it; -CAcreateserial writes the CA's
        // serial file beside it.
        if (!run(QStringList{"req"} + key(name) +
                 QStringList{"-subj", "/CN=" + name, "-out", name + ".csr"}) ||
            !run({"x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
                  "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out",
                  name + ".crt"}))
            return;
    }
}

// serve("--tls", "server") gives {"--tls", <dir>/server.crt, <dir>/server.key}.
QStringList MailCertificates::serve(const char *option, const char *kind) const {
    const QString name = QLatin1String(kind);
    return {QLatin1String(option), m_dir.filePath(name + ".crt"), m_dir.filePath(name + ".key")};
}

bool MailCertificates::run(const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir.path());
    p.start(QStringLiteral("openssl"), args);
    // A 60 s timeout, a crash or a non-zero exit all count as failure; the channels are merged, so
    // the message holds everything openssl printed.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("openssl ") + args.join(u' ') + QStringLiteral(": ") +
                  QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

// Binding to port 0 makes the kernel pick a free port, getsockname reads which one, and close
// releases it, so nothing listens there until someone else binds it.
int deadPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace TestSupport
