#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace TestSupport {

// A real mosquitto broker as a child process on a free port of 127.0.0.1,
// with its files in a folder of its own: plain, with a password file made by
// mosquitto_passwd, or with TLS on a CA and a server certificate made here
// with openssl (for "localhost" and 127.0.0.1).
class MqttBroker {
public:
    struct Options {
        QString user; // with a password: anonymous clients are refused
        QString password;
        bool tls = false;
        int port = 0; // 0: a free port
    };
    MqttBroker() : MqttBroker(Options{}) {}
    explicit MqttBroker(const Options &options);
    ~MqttBroker();

    bool start(); // on the same port every time
    void stop();  // terminates it and waits
    bool running() const { return m_process.state() == QProcess::Running; }
    int port() const { return m_port; }
    QString error() const { return m_error; }
    // Everything the broker wrote so far: its errors and every connection,
    // with the client's id and user name once it logged in.
    QByteArray log() const;

    // TLS: the CA that signed the server's certificate, and one that did not.
    QString caFile() const;
    QString otherCaFile() const;

private:
    bool makeCertificates();
    bool run(const QString &program, const QStringList &args);
    QString logFile() const;

    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

// A server on 127.0.0.1 that lets connections in (the kernel completes them)
// and never reads or writes a byte: a broker that accepts and stalls.
class StallingServer {
public:
    StallingServer();
    ~StallingServer();
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// mosquitto_sub on a topic filter, each message kept as it arrives. extra
// options such as {"-c", "-i", id} keep its session across a restart of the
// broker.
class MqttSubscriber {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };
    MqttSubscriber(int port, const QString &filter, const QStringList &extra = {});
    ~MqttSubscriber();

    // Publishes to probeTopic (under the filter) until the message comes
    // back: the subscription is in place.
    bool waitSubscribed(const QString &probeTopic, int timeoutMs = 10000);

    bool waitFor(const std::function<bool(const QList<Message> &)> &done, int timeoutMs);
    const QList<Message> &messages();
    QList<Message> on(const QString &topic);

private:
    void pump();

    QProcess m_process;
    int m_port = 0;
    QByteArray m_pending;
    QList<Message> m_messages;
};

} // namespace TestSupport
