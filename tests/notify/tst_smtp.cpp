// The notice's message and one SMTP exchange, against a real SMTP server on
// 127.0.0.1 (tests/support/smtp_server.py on Debian's aiosmtpd).
#include "common/AppError.h"
#include "notify/MailMessage.h"
#include "notify/SendNotice.h"
#include "settings/Settings.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using TestSupport::deadPort;
using TestSupport::SmtpSink;

namespace {

MailMessage messageTo(int port, const QString &to = QStringLiteral("dest@example.com")) {
    return composeMail(QStringLiteral("planta@example.com"), to, QStringLiteral("127.0.0.1"),
                       QString::number(port), QString(), QString(), QStringLiteral("Asunto"),
                       QStringLiteral("Cuerpo"));
}

QList<QByteArray> headerLines(const QByteArray &message) {
    return message.left(message.indexOf("\r\n\r\n")).split('\n');
}

const QDateTime kNow(QDate(2025, 2, 13), QTime(10, 5, 9), QTimeZone(3600));

} // namespace

class TestSmtp : public QObject {
    Q_OBJECT

private slots:
    void messageLayout();
    void headerValuesCannotInject();
    void longAndAccentedTexts();
    void composeConvertsPortFirst();
    void deliveredAndDecoded();
    void authLoginFreshConnectionEachTime();
    void authenticationFollowsWhatTheServerOffers_data();
    void authenticationFollowsWhatTheServerOffers();
    void startTlsWithSelfSignedCertificate();
    void credentialsOnlyOverVerifiedTls_data();
    void credentialsOnlyOverVerifiedTls();
    void failedStartTlsNeverFallsBackToClear();
    void hangingServerTimesOut();
    void deadPortFailsQuickly();

private:
    std::unique_ptr<TestSupport::MailCertificates> m_certs;
};

void TestSmtp::messageLayout() {
    MailMessage m;
    m.fromAddress = m.fromName = QStringLiteral("planta@example.com");
    m.recipients = splitRecipients(QStringLiteral(" a@x.com , ,b@y.com,"));
    QCOMPARE(m.recipients, (QStringList{"a@x.com", "b@y.com"}));
    m.subject = QStringLiteral("Entrada 15 activa");
    m.body = QStringLiteral("linea 1\nlinea 2\r\nlinea 3\r.empieza con punto");
    const QByteArray bytes = buildMessage(m, kNow);

    QVERIFY(!QRegularExpression(QStringLiteral("[^\r]\n"))
                 .match(QString::fromLatin1(bytes))
                 .hasMatch());
    // A "\r\n" already present in the body must not gain a second CR and become "\r\r\n".
    QVERIFY(!bytes.contains("\r\r"));
    QStringList names;
    for (const QByteArray &line : headerLines(bytes))
        names.append(QString::fromLatin1(line.left(line.indexOf(':'))));
    // The exact list also proves that no other header is added. Each line still ends in CR, but
    // only the text before ':' is kept.
    QCOMPARE(names, (QStringList{"From", "To", "Subject", "Date", "Message-ID", "MIME-Version",
                                 "Content-Type", "Content-Transfer-Encoding"}));
    // The display name is quoted even when it equals the address, and recipients are joined with
    // ", ".
    QVERIFY(bytes.startsWith("From: \"planta@example.com\" <planta@example.com>\r\n"
                             "To: a@x.com, b@y.com\r\nSubject: Entrada 15 activa\r\n"
                             "Date: Thu, 13 Feb 2025 10:05:09 +0100\r\n"));
    // A body line starting with a dot is left as it is in the built message, and plain ASCII text
    // is sent as 7bit.
    QVERIFY(bytes.contains("\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                           "Content-Transfer-Encoding: 7bit\r\n\r\n"
                           "linea 1\r\nlinea 2\r\nlinea 3\r\n.empieza con punto\r\n"));
    // The body gains one final CRLF even though its text has no trailing newline.
    QVERIFY(bytes.endsWith("punto\r\n"));

    // Negative offsets and the same inputs give the same bytes.
    const QDateTime west(QDate(2024, 12, 1), QTime(23, 0, 0), QTimeZone(-3 * 3600 - 1800));
    // The offset is -3*3600-1800 = -12600 s. It prints as -0330, and the local clock time 23:00:00
    // is written without conversion to UTC.
    QVERIFY(buildMessage(m, west).contains("\r\nDate: Sun, 01 Dec 2024 23:00:00 -0330\r\n"));
    // Equal inputs must give equal bytes, so the Message-ID is expected to come out the same too.
    QCOMPARE(buildMessage(m, kNow), bytes);
}

// CR and LF in header values must not start new header lines. Each CR or LF becomes one space, and
// double quotes in the display name are escaped with a backslash.
void TestSmtp::headerValuesCannotInject() {
    MailMessage m;
    m.fromAddress = QStringLiteral("planta@example.com");
    m.fromName = QStringLiteral("Planta \"Norte\"\r\nBcc: spy@evil.com");
    m.recipients = {QStringLiteral("a@x.com")};
    m.subject = QStringLiteral("Alarma\r\nBcc: spy@evil.com\nX-Evil: 1\rY: 2");
    m.body = QStringLiteral("ok");
    const QByteArray bytes = buildMessage(m, kNow);
    // Each header line is checked, so an injected "Bcc", "X-Evil" or "Y:" line anywhere fails the
    // test.
    for (const QByteArray &line : headerLines(bytes)) {
        QVERIFY2(!line.startsWith("Bcc") && !line.startsWith("X-Evil") && !line.startsWith("Y:"),
                 line.constData());
    }
    // Traced: "Alarma\r\nBcc" becomes "Alarma  Bcc" (two spaces), "\nX-Evil" becomes " X-Evil",
    // and "\rY" becomes " Y".
    QVERIFY(bytes.contains("Subject: Alarma  Bcc: spy@evil.com X-Evil: 1 Y: 2\r\n"));
    QVERIFY(bytes.contains("From: \"Planta \\\"Norte\\\"  Bcc: spy@evil.com\" <planta"));

    // An address with a line break never reaches the server: refused before connecting.
    QString error;
    // Port 1 is used because the test expects sendMail to reject the recipient before any
    // connection is made. The error names the address as "no válida".
    MailMessage bad = messageTo(1, QStringLiteral("a@x.com\r\nRCPT TO:<spy@evil.com>"));
    QVERIFY(!sendMail(bad, &error));
    QVERIFY2(error.contains(QStringLiteral("no válida")), qPrintable(error));
    bad = messageTo(1);
    // A sender address carrying '>' and a line break is refused the same way, with an error that
    // mentions "remitente".
    bad.fromAddress = QStringLiteral("planta@example.com>\r\nRSET");
    QVERIFY(!sendMail(bad, &error));
    QVERIFY2(error.contains(QStringLiteral("remitente")), qPrintable(error));
}

// Non-ASCII header text must go into RFC 2047 base64 encoded words, and a non-ASCII body switches
// to quoted-printable with lines of at most 76 characters.
void TestSmtp::longAndAccentedTexts() {
    MailMessage m;
    m.fromAddress = m.fromName = QStringLiteral("planta@example.com");
    m.recipients = {QStringLiteral("a@x.com")};
    // Eight repeats of an accented phrase make the subject far longer than one encoded word can
    // hold, so it must be split across several.
    m.subject = QStringLiteral("Presión baja en la válvula ñandú ").repeated(8);
    m.body = QStringLiteral("Señal = €\n") + QString(200, u'x') + QStringLiteral("\n fin  ");
    const QByteArray bytes = buildMessage(m, kNow);
    const int headerEnd = int(bytes.indexOf("\r\n\r\n"));

    // Every encoded word is at most 75 characters and holds whole characters.
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
    int words = 0;
    auto it = word.globalMatch(QString::fromLatin1(bytes.left(headerEnd)));
    while (it.hasNext()) {
        const auto match = it.next();
        QVERIFY(match.capturedLength() <= 75);
        // A new decoder for each word means every word must decode on its own. A character split
        // between two words would leave a stray continuation byte that raises an error.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString part = utf8.decode(QByteArray::fromBase64(match.captured(1).toLatin1()));
        QVERIFY(!utf8.hasError());
        QVERIFY(!part.isEmpty());
        ++words;
    }
    QVERIFY(words > 5);
    // The first test's ASCII body used 7bit. Accents and the euro sign force quoted-printable
    // here.
    QVERIFY(bytes.contains("Content-Transfer-Encoding: quoted-printable\r\n"));
    // The 200-character run of 'x' must be soft-wrapped to fit this limit.
    for (const QByteArray &line : bytes.split('\n'))
        QVERIFY2(line.size() <= 77, line.constData()); // 76 characters and the CR
    // Traced: 'ñ' is UTF-8 C3 B1, '=' itself must be escaped as =3D, and '€' is E2 82 AC.
    QVERIFY(bytes.contains("Se=C3=B1al =3D =E2=82=AC\r\n"));
    // " fin  " ends in two blanks. The first stays literal and the last is written as =20, so a
    // relay that strips trailing whitespace cannot drop it.
    QVERIFY(bytes.endsWith(" fin =20\r\n")); // trailing blanks survive transport
}

// composeNotice trims the host and turns the port text into an integer.
void TestSmtp::composeConvertsPortFirst() {
    RuntimeSettings s;
    s.MailFrom = QStringLiteral("planta@example.com");
    s.MailTo = QStringLiteral("a@x.com,b@y.com");
    s.SmtpServer = QStringLiteral(" mail.example.com ");
    s.SmtpUser = QStringLiteral("usuario");
    s.SmtpPassword = QStringLiteral("clave");
    s.SmtpPort = QStringLiteral("587");
    const MailMessage m = composeNotice(s, QStringLiteral("S"), QStringLiteral("B"));
    QCOMPARE(m.fromName, s.MailFrom);
    QCOMPARE(m.recipients.size(), 2);
    QCOMPARE(m.host, QStringLiteral("mail.example.com"));
    QCOMPARE(m.port, 587);

    // Text, empty, trailing letters, a decimal point and a value beyond int range must each throw
    // AppError quoting the rejected text.
    for (const char *text : {"abc", "", "25a", "2.5", "99999999999"}) {
        s.SmtpPort = QString::fromLatin1(text);
        try {
            composeNotice(s, QStringLiteral("S"), QStringLiteral("B"));
            // This line is reached only if no exception was thrown. QFAIL then ends the test
            // function as failed.
            QFAIL(text);
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }
}

// Sends through the real server and inspects the JSON event it records for the received message:
// envelope, decoded headers and body.
void TestSmtp::deliveredAndDecoded() {
    SmtpSink server;
    QVERIFY(server.port() > 0);
    MailMessage m = messageTo(server.port(), QStringLiteral("uno@example.com, dos@example.com"));
    m.subject = QStringLiteral("Alarma: presión baja – válvula Nº 3\r\nBcc: spy@evil.com");
    // A line holding only "." ends SMTP DATA. For it to arrive intact, the client must double it
    // on the wire and the server must undo that.
    m.body = QStringLiteral("Línea 1\n.\nLínea 3");
    QString error;
    QVERIFY2(sendMail(m, &error), qPrintable(error));
    QVERIFY(server.waitFor("message", 1));
    const QJsonObject got = server.events("message").first();
    QCOMPARE(got.value("rcpt_tos").toArray().size(), 2);
    QCOMPARE(got.value("rcpt_tos").toArray().at(1).toString(), QStringLiteral("dos@example.com"));
    QCOMPARE(got.value("mail_from").toString(), QStringLiteral("planta@example.com"));
    QCOMPARE(got.value("subject").toString(),
             QStringLiteral("Alarma: presión baja – válvula Nº 3  Bcc: spy@evil.com"));
    // Line endings are normalized before comparing, and the trailing newline is the one
    // buildMessage appends.
    QCOMPARE(got.value("body").toString().replace("\r\n", "\n"),
             QStringLiteral("Línea 1\n.\nLínea 3\n"));
    QVERIFY(!got.value("headers").toArray().contains(QStringLiteral("Bcc")));
    QCOMPARE(got.value("to").toString(), QStringLiteral("uno@example.com, dos@example.com"));
    // Exactly one message event: the message was delivered once.
    QCOMPARE(server.events("message").size(), 1);
}

// A failed login must not poison the next attempt. Each sendMail opens its own connection, so two
// connect events are expected after two sends.
void TestSmtp::authLoginFreshConnectionEachTime() {
    SmtpSink server({"--auth", "operador:s3creta"});
    MailMessage m = messageTo(server.port());
    m.allowClear = true; // this server offers no encryption
    m.user = QStringLiteral("operador");
    m.password = QStringLiteral("mala");
    QString error;
    QVERIFY(!sendMail(m, &error));
    QVERIFY(!error.isEmpty());
    m.password = QStringLiteral("s3creta");
    QVERIFY2(sendMail(m, &error), qPrintable(error));
    QVERIFY(server.waitFor("message", 1));
    const auto auths = server.events("auth");
    QCOMPARE(auths.size(), 2);
    QCOMPARE(auths[0].value("ok").toBool(), false);
    // The first attempt is rejected and the second succeeds with LOGIN, and the message is
    // recorded under the user name.
    QCOMPARE(auths[1].value("mechanism").toString(), QStringLiteral("LOGIN"));
    QCOMPARE(server.events("message").first().value("auth").toString(), QStringLiteral("operador"));
    QCOMPARE(server.events("connect").size(), 2);

    // Without a user the exchange goes on unauthenticated, and this server refuses it.
    m.user.clear();
    QVERIFY(!sendMail(m, &error));
    // The message count is still 1, so the third, unauthenticated attempt delivered nothing.
    QCOMPARE(server.events("message").size(), 1);
}

// In each row, "connections" is the number of TCP connections the server must see. The table
// expects LOGIN when LOGIN and PLAIN are both offered, with one connection. A server offering only
// PLAIN, or only an unknown mechanism, is expected to see two.
void TestSmtp::authenticationFollowsWhatTheServerOffers_data() {
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QString>("mechanism"); // of the accepted AUTH, empty for none
    QTest::addColumn<int>("connections");
    const QStringList auth{"--auth", "operador:s3creta"};
    QTest::newRow("LOGIN and PLAIN: LOGIN") << auth << "s3creta" << true << "LOGIN" << 1;
    QTest::newRow("PLAIN only") << (auth + QStringList{"--mechanisms", "PLAIN"}) << "s3creta"
                                << true << "PLAIN" << 2;
    QTest::newRow("PLAIN only, wrong password")
        << (auth + QStringList{"--mechanisms", "PLAIN"}) << "mala" << false << "" << 2;
    QTest::newRow("no AUTH offered")
        << QStringList{"--no-auth-offer"} << "s3creta" << true << "" << 1;
    QTest::newRow("only an unknown mechanism")
        << (auth + QStringList{"--mechanisms", "XTEST", "--auth-optional"}) << "s3creta" << true
        << "" << 2;
}

void TestSmtp::authenticationFollowsWhatTheServerOffers() {
    QFETCH(QStringList, server);
    QFETCH(QString, password);
    QFETCH(bool, delivered);
    QFETCH(QString, mechanism);
    QFETCH(int, connections);
    SmtpSink sink(server);
    MailMessage m = messageTo(sink.port());
    m.allowClear = true; // these servers offer no encryption
    m.user = QStringLiteral("operador");
    m.password = password;
    QString error;
    QVERIFY2(sendMail(m, &error) == delivered, qPrintable(error));
    if (delivered) {
        QVERIFY(sink.waitFor("message", 1));
        const QJsonValue auth = sink.events("message").first().value("auth");
        // The message's "auth" field holds the user name when the session authenticated, and is
        // empty when it did not.
        QCOMPARE(auth.toString(), mechanism.isEmpty() ? QString() : QStringLiteral("operador"));
    }
    // readNow(200) runs in every row, delivered or not, before the auth and connect events are
    // counted.
    sink.readNow(200);
    QStringList accepted, tried;
    for (const QJsonObject &e : sink.events("auth")) {
        tried << e.value("mechanism").toString();
        if (e.value("ok").toBool())
            accepted << e.value("mechanism").toString();
    }
    // At most one mechanism may succeed, and the unknown XTEST must never be tried.
    QCOMPARE(accepted, mechanism.isEmpty() ? QStringList() : QStringList{mechanism});
    QVERIFY2(!tried.contains("XTEST"), qPrintable(tried.join(',')));
    QCOMPARE(int(sink.events("connect").size()), connections);
}

// An internal server's own certificate, named as the CA file.
void TestSmtp::startTlsWithSelfSignedCertificate() {
    // The temporary directory and its files exist until the function returns, so the server can
    // keep reading the certificate.
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QCOMPARE(QProcess::execute("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                           "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                                           "-out", cert, "-days", "1", "-subj", "/CN=smtp.test",
                                           "-addext", "subjectAltName=IP:127.0.0.1"}),
             0);
    // The server offers STARTTLS with that key pair. allowClear stays unset, so the password may
    // only travel encrypted.
    SmtpSink server({"--tls", cert, key, "--auth", "operador:s3creta"});
    MailMessage m = messageTo(server.port());
    m.caFile = cert;
    m.user = QStringLiteral("operador");
    m.password = QStringLiteral("s3creta");
    QString error;
    QVERIFY2(sendMail(m, &error), qPrintable(error));
    QVERIFY(server.waitFor("message", 1));
    // Both the AUTH and the message must be recorded as sent over TLS.
    QVERIFY(server.events("auth").first().value("tls").toBool());
    QVERIFY(server.events("message").first().value("tls").toBool());
}

// Someone between the station and its server strips STARTTLS from the reply
// or shows a certificate of their own: the password must not reach them.
void TestSmtp::credentialsOnlyOverVerifiedTls_data() {
    // "--tls" or "--smtps" and a certificate; none, or "--no-auth-offer": in clear.
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<bool>("implicitTls");
    QTest::addColumn<bool>("allowClear");
    QTest::addColumn<QString>("ca"); // "ca", "other-ca", "missing" or empty (the system's)
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QString>("auth"); // where the password arrived: "tls", "clear" or "none"
    QTest::addColumn<int>("fault");
    QTest::addColumn<QStringList>("words"); // the message names the cause and the setting
    // In two-element server lists, the first item picks the server mode and the second is passed
    // to MailCertificates::serve to choose which certificate it shows.
    const QStringList tls{"--tls", "server"};
    // The enum values are stored as int because the "fault" column is declared int.
    const int none = int(MailFault::None), cert = int(MailFault::Certificate);
    const QStringList certWords{"certificado", "\"Certificado CA\"", "página Alarmas"};
    QTest::newRow("STARTTLS, verified") << tls << false << false << "ca" << true << "tls" << none
                                        << QStringList();
    QTest::newRow("STARTTLS, certificate from another CA")
        << QStringList{"--tls", "stranger"} << false << false << "ca" << false << "none" << cert
        << certWords;
    QTest::newRow("STARTTLS, our CA not named")
        << tls << false << false << "" << false << "none" << cert << certWords;
    QTest::newRow("STARTTLS, certificate for another host")
        << QStringList{"--tls", "other-host"} << false << false << "ca" << false << "none" << cert
        << (certWords + QStringList{"\"127.0.0.1\"", "\"Server SMTP\""});
    // "missing" names a path built from the CA file plus ".no", so the CA file cannot be found and
    // the fault is CaFile.
    QTest::newRow("CA file missing") << tls << false << false << "missing" << false << "none"
                                     << int(MailFault::CaFile)
                                     << QStringList{"\"Certificado CA\"", "página Alarmas"};
    QTest::newRow("no STARTTLS offered")
        << QStringList() << false << false << "" << false << "none" << int(MailFault::NoTls)
        << QStringList{"no ofrece", "\"Enviar sin cifrar\"", "\"SMTPS\"", "página Alarmas"};
    QTest::newRow("neither STARTTLS nor AUTH offered: sent without the password")
        << QStringList{"--no-auth-offer"} << false << false << "" << true << "none" << none
        << QStringList();
    QTest::newRow("no STARTTLS, sending in clear chosen")
        << QStringList() << false << true << "" << true << "clear" << none << QStringList();
    QTest::newRow("SMTPS, verified") << QStringList{"--smtps", "server"} << true << false << "ca"
                                     << true << "tls" << none << QStringList();
    QTest::newRow("SMTPS, certificate from another CA")
        << QStringList{"--smtps", "stranger"} << true << false << "ca" << false << "none" << cert
        << certWords;
}

void TestSmtp::credentialsOnlyOverVerifiedTls() {
    QFETCH(QStringList, server);
    QFETCH(bool, implicitTls);
    QFETCH(bool, allowClear);
    QFETCH(QString, ca);
    QFETCH(bool, delivered);
    QFETCH(QString, auth);
    QFETCH(int, fault);
    QFETCH(QStringList, words);
    // Certificates are created on the first row only and reused by the later rows, but their state
    // is checked on every row.
    if (!m_certs)
        m_certs = std::make_unique<TestSupport::MailCertificates>();
    QVERIFY2(m_certs->ok(), qPrintable(m_certs->error()));
    // A one-item list such as "--no-auth-offer" replaces the options entirely, dropping --auth. An
    // empty list keeps only --auth, a server without encryption.
    QStringList options{"--auth", "operador:s3creta"};
    if (server.size() == 1)
        options = server;
    else if (server.size() == 2)
        options += m_certs->serve(qPrintable(server[0]), qPrintable(server[1]));
    SmtpSink sink(options);
    QVERIFY(sink.port() > 0);

    MailMessage m = messageTo(sink.port());
    m.user = QStringLiteral("operador");
    m.password = QStringLiteral("s3creta");
    m.implicitTls = implicitTls;
    m.allowClear = allowClear;
    // An empty string is passed when no file is named.
    m.caFile = ca == "ca"         ? m_certs->caFile()
               : ca == "other-ca" ? m_certs->otherCaFile()
               : ca == "missing"  ? m_certs->caFile() + ".no"
                                  : QString();
    QString error;
    // Starting from Other, a value no row expects, shows that sendMail really wrote the fault,
    // even for the None rows.
    MailFault got = MailFault::Other;
    // Passes default timeouts, a null fourth argument and &got to receive the fault kind.
    QVERIFY2(sendMail(m, &error, {}, nullptr, &got) == delivered, qPrintable(error));
    QCOMPARE(int(got), fault);
    for (const QString &word : words)
        QVERIFY2(error.contains(word), qPrintable(word + " / " + error));

    if (delivered)
        QVERIFY(sink.waitFor("message", 1));
    else
        sink.readNow(300);
    const QList<QJsonObject> auths = sink.events("auth");
    // "none" requires that no AUTH reached the server at all. Otherwise there must be exactly one,
    // with its TLS flag, and the message's, matching the row.
    if (auth == "none") {
        QCOMPARE(auths.size(), 0);
    } else {
        QCOMPARE(auths.size(), 1);
        QCOMPARE(auths[0].value("tls").toBool(), auth == "tls");
        QCOMPARE(sink.events("message").first().value("tls").toBool(), auth == "tls");
    }
}

// The server breaks the STARTTLS step. The client must then send nothing in plain text on that
// connection and must not reconnect.
void TestSmtp::failedStartTlsNeverFallsBackToClear() {
    SmtpSink server({"--bad-starttls"});
    MailMessage m = messageTo(server.port());
    m.user = QStringLiteral("operador");
    m.password = QStringLiteral("s3creta");
    QString error;
    QVERIFY(!sendMail(m, &error));
    QVERIFY(server.waitFor("starttls", 1));
    // The 200 ms wait gives any plain-text command sent after the failed handshake time to be
    // logged before the counts.
    QTest::qWait(200);
    QCOMPARE(server.events("plaintext-after-starttls").size(), 0);
    QCOMPARE(server.events("plaintext").size(), 0);
    QCOMPARE(server.events("connect").size(), 1); // no second try in clear either
}

void TestSmtp::hangingServerTimesOut() {
    SmtpSink server({"--hang"});
    QElapsedTimer clock;
    clock.start();
    QString error;
    // The explicit SmtpTimeouts keep a silent server from stalling the test. Failure must say
    // "timed out" well within the 10-second bound.
    QVERIFY(!sendMail(messageTo(server.port()), &error, SmtpTimeouts{1000, 1500}));
    QVERIFY2(error.contains(QStringLiteral("timed out")), qPrintable(error));
    QVERIFY(clock.elapsed() < 10000);
    // The connect event shows that the timeout came from the silent exchange, not from a refused
    // connection.
    QVERIFY(server.waitFor("connect", 1));
}

// deadPort supplies a port where the connection attempt fails. sendMail must report a connect
// error within 5 s rather than hang.
void TestSmtp::deadPortFailsQuickly() {
    const int port = deadPort();
    QVERIFY(port > 0);
    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY(!sendMail(messageTo(port), &error));
    QVERIFY2(error.contains(QStringLiteral("connect"), Qt::CaseInsensitive), qPrintable(error));
    QVERIFY(clock.elapsed() < 5000);
}

// QTEST_MAIN generates main(). The moc include is needed because TestSmtp, a Q_OBJECT class, is
// defined in this .cpp file.
QTEST_MAIN(TestSmtp)
#include "tst_smtp.moc"
