/*
 * Test fixtures around mosquitto. MqttBroker writes a config into its own directory, with a
 * password file and self-made certificates when asked for, starts the broker and polls its port
 * until it accepts a connection. StallingServer listens on a loopback port chosen by the kernel.
 * MqttSubscriber runs mosquitto_sub and parses its output into messages, which pump() collects and
 * waitFor() polls.
 */
#include "tests/support/MqttBroker.h"

#include "tests/support/SmtpSink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {
// A plain TCP connect to the port on loopback; the socket is closed at once, whether or not the
// connect succeeded.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}
} // namespace

// The zeroed port asks the kernel for a free one, and getsockname() reads back which. Nothing here
// ever accepts, so connections wait in the backlog of 64 and get no reply.
StallingServer::StallingServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), len);
    ::listen(m_fd, 64);
    ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len);
    m_port = ntohs(addr.sin_port);
}

StallingServer::~StallingServer() {
    ::close(m_fd);
}

MqttBroker::MqttBroker(const Options &options)
    : m_options(options), m_port(options.port ? options.port : deadPort()) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

MqttBroker::~MqttBroker() {
    stop();
}

QString MqttBroker::caFile() const {
    return m_dir.filePath(QStringLiteral("ca.crt"));
}

QString MqttBroker::otherCaFile() const {
    return m_dir.filePath(QStringLiteral("other-ca.crt"));
}

// Runs a tool in the broker's directory for up to 30 s. On failure m_error gets the command line
// and its output.
bool MqttBroker::run(const QString &program, const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(m_dir.path());
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        m_error = program + u' ' + args.join(u' ') + QStringLiteral(": ") +
                  QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

// Makes two unrelated self-signed authorities valid for two days, and a server certificate signed
// only by ca. A client that trusts other-ca.crt therefore does not trust the server.
bool MqttBroker::makeCertificates() {
    const QString ssl = QStringLiteral("openssl");
    QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
    if (!ext.open(QIODevice::WriteOnly) ||
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n") < 0)
        return false;
    ext.close();
    for (const QString &ca : {QStringLiteral("ca"), QStringLiteral("other-ca")}) {
        if (!run(ssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=Prueba " + ca, "-keyout", ca + ".key", "-out", ca + ".crt"}))
            return false;
    }
    return run(ssl, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
                     "server.key", "-out", "server.csr"}) &&
           run(ssl,
               {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.crt"});
}

bool MqttBroker::start() {
    if (running())
        return true;
    // Sessions and retained messages outlive a restart, as on a real broker.
    // No limit of the broker's own may drop what a test counts: by default
    // mosquitto keeps at most 1000 messages for a subscriber that is away,
    // and a station back before its subscriber sends more than that (the
    // in-flight limit only paces delivery, it drops nothing). Connections
    // are logged: a test can tell whether a client ever reached the broker.
    QByteArray conf = "user root\npersistence true\npersistence_location " + m_dir.path().toUtf8() +
                      "/\nmax_queued_messages 0\nmax_queued_bytes 0\n"
                      "message_size_limit 0\nmemory_limit 0\n"
                      "log_dest stdout\nlog_dest file " +
                      logFile().toUtf8() +
                      "\nlog_type error\nlog_type notice\nconnection_messages true\nlistener " +
                      QByteArray::number(m_port) + " 127.0.0.1\n";
    if (!m_options.user.isEmpty()) {
        const QString pw = m_dir.filePath(QStringLiteral("passwd"));
        // The password file is created only once. A restart reuses it, like the sessions kept by
        // persistence.
        if (!QFile::exists(pw) && !run(QStringLiteral("mosquitto_passwd"),
                                       {"-c", "-b", pw, m_options.user, m_options.password}))
            return false;
        conf += "allow_anonymous false\npassword_file " + pw.toUtf8() + '\n';
    } else {
        conf += "allow_anonymous true\n";
    }
    if (m_options.tls) {
        // Certificates are made only when ca.crt is missing, so they stay the same across
        // restarts.
        if (!QFile::exists(caFile()) && !makeCertificates())
            return false;
        conf += "cafile " + caFile().toUtf8() + "\ncertfile " +
                m_dir.filePath(QStringLiteral("server.crt")).toUtf8() + "\nkeyfile " +
                m_dir.filePath(QStringLiteral("server.key")).toUtf8() + '\n';
    }
    QFile f(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size())
        return false;
    f.close();
    m_process.start(QStringLiteral("mosquitto"), {"-c", f.fileName()});
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Ready once it accepts a connection.
    QElapsedTimer t;
    t.start();
    // Polls every 50 ms for up to 10 s, and stops early if mosquitto exits, for example on a bad
    // config or a port in use.
    while (t.elapsed() < 10000 && running()) {
        if (accepts(m_port))
            return true;
        QThread::msleep(50);
    }
    m_error =
        QStringLiteral("mosquitto did not listen: ") + QString::fromLocal8Bit(m_process.readAll());
    return false;
}

QString MqttBroker::logFile() const {
    return m_dir.filePath(QStringLiteral("mosquitto.log"));
}

// The broker's own file: its standard output is not flushed line by line.
QByteArray MqttBroker::log() const {
    QFile f(logFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Asks the broker to exit first, which lets it save its persistence file, and kills it only after
// 5 s.
void MqttBroker::stop() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

MqttSubscriber::MqttSubscriber(int port, const QString &filter, const QStringList &extra)
    : m_port(port) {
    // -F "%r %t %p" prints the retain flag, topic and payload separated by spaces, the format that
    // pump() parses.
    QStringList args{"-h",   "127.0.0.1", "-p",      QString::number(port), "-q", "1", "-t",
                     filter, "-F",        "%r %t %p"};
    m_process.start(QStringLiteral("mosquitto_sub"), args + extra);
    m_process.waitForStarted(5000);
}

MqttSubscriber::~MqttSubscriber() {
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

// Messages published before the subscription exists are lost, so a probe is published again every
// 300 ms until the subscriber receives one.
bool MqttSubscriber::waitSubscribed(const QString &probeTopic, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QProcess::execute(
            QStringLiteral("mosquitto_pub"),
            {"-h", "127.0.0.1", "-p", QString::number(m_port), "-t", probeTopic, "-m", "prueba"});
        if (waitFor(
                [&](const QList<Message> &m) {
                    return std::any_of(m.begin(), m.end(),
                                       [&](const Message &x) { return x.topic == probeTopic; });
                },
                300))
            return true;
    }
    return false;
}

// A partial line stays in m_pending until its newline arrives. Each line is split at its first two
// spaces, so "1 a/b hello world" gives topic a/b, payload "hello world" and a retained message; a
// line with fewer than two spaces is dropped.
void MqttSubscriber::pump() {
    m_pending += m_process.readAllStandardOutput();
    int nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(nl);
        m_pending.remove(0, nl + 1);
        const int a = line.indexOf(' ');
        const int b = line.indexOf(' ', a + 1);
        if (a < 0 || b < 0)
            continue;
        m_messages.append(
            {QString::fromUtf8(line.mid(a + 1, b - a - 1)), line.mid(b + 1), line.left(a) == "1"});
    }
}

const QList<MqttSubscriber::Message> &MqttSubscriber::messages() {
    pump();
    return m_messages;
}

QList<MqttSubscriber::Message> MqttSubscriber::on(const QString &topic) {
    QList<Message> out;
    for (const Message &m : messages())
        if (m.topic == topic)
            out.append(m);
    return out;
}

// done sees every message received so far, including those from before the call. It returns false
// at the timeout or as soon as mosquitto_sub has exited.
bool MqttSubscriber::waitFor(const std::function<bool(const QList<Message> &)> &done,
                             int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (true) {
        pump();
        if (done(m_messages))
            return true;
        if (t.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(50);
        // Lets other Qt objects in the test, such as the station under test, handle their events
        // while this loop waits.
        QCoreApplication::processEvents();
    }
}

} // namespace TestSupport
