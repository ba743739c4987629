// The e-mail notices' episodes and resends against a real SMTP server on
// 127.0.0.1 (tests/support/smtp_server.py on Debian's aiosmtpd).
#include "common/AppInfo.h"
#include "common/MessageBoxes.h"
#include "device/InputState.h"
#include "notify/AlarmControl.h"
#include "notify/AlarmPlayer.h"
#include "notify/Notices.h"
#include "settings/Settings.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::SmtpSink;

namespace {

InputState inputs(bool in15, bool in16) {
    InputState s;
    s.bits[14] = in15 ? 1 : 0;
    s.bits[15] = in16 ? 1 : 0;
    return s;
}

RuntimeSettings mailSettings(const SmtpSink &server) {
    RuntimeSettings s;
    s.SmtpServer = QStringLiteral("127.0.0.1");
    s.SmtpPort = server.portText();
    s.MailFrom = QStringLiteral("planta@example.com");
    s.MailTo = QStringLiteral("uno@example.com, dos@example.com");
    s.SmtpUser = QStringLiteral("operador");
    s.SmtpPassword = QStringLiteral("s3creta");
    s.SmtpAllowClear = 1; // the test server offers no encryption
    s.Mail1Subject = QStringLiteral("Entrada 15 activa");
    s.Mail1Body = QStringLiteral("Mensaje 1");
    s.Mail2Subject = QStringLiteral("Entrada 16 activa");
    s.Mail2Body = QStringLiteral("Mensaje 2");
    return s;
}

struct Attempt {
    int notice;
    bool first;
    bool sent;
    QString error;
    MailFault fault;
};

QList<Attempt> *recordAttempts(Notices &notices, QList<Attempt> *log) {
    QObject::connect(&notices, &Notices::attempted, &notices,
                     [log](int n, bool first, bool sent, const QString &error, MailFault fault) {
                         log->append({n, first, sent, error, fault});
                     });
    return log;
}

} // namespace

class TestNotices : public QObject {
    Q_OBJECT

private slots:
    void resendPeriodTable();
    void oneMessagePerEpisode();
    void wrongPasswordSilentFirstThenResendBoxes();
    void openErrorBoxIsNotStacked();
    void badPortTextSkippedAtFirstReportedAtResend();
    void aStallingServerHoldsUpNothing();
    void notice2IsHandedOverBeforeTheAlarmStarts();
    void aFailedFirstSendIsRetriedSoonAndShown();
    void noPasswordInClearAtRunTime();
};

void TestNotices::resendPeriodTable() {
    const int hour = 3600 * 1000;
    const QList<QPair<int, int>> table{{0, 1},  {1, 2}, {2, 4}, {3, 8},
                                       {4, 12}, {5, 1}, {7, 1}, {-1, 1}};
    for (const auto &[index, hours] : table)
        QCOMPARE(Notices::resendIntervalMs(index), hours * hour);

    RuntimeSettings s;
    Notices notices(s);
    QCOMPARE(notices.timer(1).objectName(), QStringLiteral("Reloj_Mails1"));
    QCOMPARE(notices.timer(2).objectName(), QStringLiteral("Reloj_Mails2"));
    QVERIFY(!notices.timer(1).isActive() && !notices.timer(2).isActive());
}

void TestNotices::oneMessagePerEpisode() {
    SmtpSink server;
    RuntimeSettings s = mailSettings(server);
    s.SmtpUser.clear();
    s.Mail1Enabled = 1;
    s.ResendIndex = 3;
    TestSupport::BoxRecorder boxes;
    Notices notices(s);
    TestSupport::showWhatItTells(notices);

    for (int pass = 0; pass < 3; ++pass) {
        notices.evaluate(1, inputs(true, true));
        notices.evaluate(2, inputs(true, true)); // notice 2 not enabled
    }
    QVERIFY(server.waitFor("message", 1));
    QTest::qWait(200);
    QCOMPARE(server.events("message").size(), 1);
    const QJsonObject first = server.events("message").first();
    QCOMPARE(first.value("subject").toString(), s.Mail1Subject);
    QCOMPARE(first.value("rcpt_tos").toArray().size(), 2);
    QVERIFY(notices.timer(1).isActive());
    QCOMPARE(notices.timer(1).interval(), 8 * 3600 * 1000);
    QVERIFY(!notices.timer(2).isActive());

    // Off ends the episode; on again sends at once.
    notices.evaluate(1, inputs(false, true));
    QVERIFY(!notices.timer(1).isActive());
    notices.evaluate(1, inputs(true, false));
    QVERIFY(server.waitFor("message", 2));

    // Switched off while resending: the display pass no longer touches the timer.
    s.Mail1Enabled = 0;
    notices.evaluate(1, inputs(false, false));
    QVERIFY(notices.timer(1).isActive());
    QCOMPARE(server.events("connect").size(), 2);
    QCOMPARE(boxes.count(), 0);
}

void TestNotices::wrongPasswordSilentFirstThenResendBoxes() {
    SmtpSink server({"--auth", "operador:s3creta"});
    RuntimeSettings s = mailSettings(server);
    s.SmtpPassword = QStringLiteral("equivocada");
    s.Mail2Enabled = 1;
    TestSupport::BoxRecorder boxes;
    Notices notices(s);
    TestSupport::showWhatItTells(notices);
    QList<Attempt> attempts;
    recordAttempts(notices, &attempts);
    notices.setResendIntervalOverrideMs(300);

    notices.evaluate(2, inputs(false, true));
    QVERIFY(notices.sending(2)); // handed over; the exchange runs meanwhile
    QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 1, 5000);
    QVERIFY(attempts[0].first && !attempts[0].sent);
    QCOMPARE(boxes.count(), 0);
    QVERIFY(notices.timer(2).isActive());

    QVERIFY(QTest::qWaitFor([&] { return boxes.count() >= 2; }, 5000));
    for (const auto &box : boxes.boxes()) {
        QCOMPARE(box.text, Notices::resendErrorText());
        QCOMPARE(box.kind, MessageBoxes::Kind::Error);
        QCOMPARE(box.title, QStringLiteral("Error"));
        QCOMPARE(box.buttons, MessageBoxes::Buttons::Yes);
    }
    QVERIFY(notices.timer(2).isActive());

    // A resend composes from the settings as they are at its tick.
    s.SmtpPassword = QStringLiteral("s3creta");
    QVERIFY(server.waitFor("message", 1));
    notices.evaluate(2, inputs(false, false));
    QVERIFY(!notices.timer(2).isActive());
    QCOMPARE(server.events("message").first().value("subject").toString(), s.Mail2Subject);
    // Every attempt had a connection of its own.
    QCOMPARE(server.events("connect").size(), server.events("auth").size());
}

void TestNotices::openErrorBoxIsNotStacked() {
    SmtpSink server({"--auth", "operador:s3creta"});
    RuntimeSettings s = mailSettings(server);
    s.SmtpPassword = QStringLiteral("equivocada");
    s.Mail1Enabled = 1;
    Notices notices(s);
    TestSupport::showWhatItTells(notices);
    QList<Attempt> attempts;
    recordAttempts(notices, &attempts);
    notices.setResendIntervalOverrideMs(150);

    // The first box stays open a while, as a real modal box would: timers run on.
    int shown = 0;
    int attemptsWhileOpen = 0;
    MessageBoxes::setHandler([&](const MessageBoxes::Box &) {
        if (++shown == 1) {
            const int before = int(attempts.size());
            QTest::qWait(900);
            attemptsWhileOpen = int(attempts.size()) - before;
        }
        return MessageBoxes::Answer::Yes;
    });
    notices.evaluate(1, inputs(true, false));
    QVERIFY(QTest::qWaitFor([&] { return shown >= 2; }, 5000));
    MessageBoxes::setHandler({});
    notices.evaluate(1, inputs(false, false));

    QVERIFY2(attemptsWhileOpen >= 2, qPrintable(QString::number(attemptsWhileOpen)));
    QCOMPARE(shown, 2); // one while open, and the next failure after it closed
}

void TestNotices::badPortTextSkippedAtFirstReportedAtResend() {
    RuntimeSettings s;
    s.SmtpPort = QStringLiteral("abc");
    s.Mail1Enabled = 1;
    TestSupport::BoxRecorder boxes;
    Notices notices(s);
    TestSupport::showWhatItTells(notices);
    QList<Attempt> attempts;
    recordAttempts(notices, &attempts);
    notices.setResendIntervalOverrideMs(200);

    notices.evaluate(1, inputs(true, false)); // completes, silently
    QCOMPARE(boxes.count(), 0);
    QVERIFY(notices.timer(1).isActive());
    QCOMPARE(attempts.size(), 1);
    QCOMPARE(attempts[0].error, QStringLiteral("'abc' is not a valid integer value"));

    QVERIFY(QTest::qWaitFor([&] { return boxes.count() >= 1; }, 3000));
    notices.evaluate(1, inputs(false, false));
    QCOMPARE(boxes.boxes().first().title, AppInfo::title());
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("'abc' is not a valid integer value"));
    QCOMPARE(boxes.boxes().first().buttons, MessageBoxes::Buttons::Ok);
}

void TestNotices::aStallingServerHoldsUpNothing() {
    SmtpSink server({"--hang"});
    RuntimeSettings s = mailSettings(server);
    s.SmtpUser.clear();
    s.Mail1Enabled = 1;
    s.Mail2Enabled = 1;
    TestSupport::BoxRecorder boxes;
    Notices notices(s);
    TestSupport::showWhatItTells(notices);
    notices.setTimeouts(SmtpTimeouts{1000, 2500});
    notices.setResendIntervalOverrideMs(250);
    QList<Attempt> attempts;
    recordAttempts(notices, &attempts);
    // Stands for the poll: it must keep its pace while the server stalls.
    QTimer poll;
    poll.setInterval(50);
    int ticks = 0;
    connect(&poll, &QTimer::timeout, [&] { ++ticks; });
    poll.start();

    notices.evaluate(1, inputs(true, true));
    notices.evaluate(2, inputs(true, true));
    QVERIFY(notices.sending(1) && notices.sending(2));
    QVERIFY(notices.timer(1).isActive() && notices.timer(2).isActive());
    QVERIFY(server.waitFor("connect", 2));
    const int ticksBefore = ticks;
    QTest::qWait(800);
    // Resend ticks came meanwhile, but one send per notice is in flight.
    QVERIFY(notices.sending(1) && notices.sending(2));
    server.readNow(0);
    QCOMPARE(server.events("connect").size(), 2);
    QVERIFY2(ticks - ticksBefore >= 10, qPrintable(QString::number(ticks - ticksBefore)));

    // The first sends time out silently; a resend that fails shows its box,
    // one per notice however many ticks fail while it is up.
    boxes.holdOpenFor(1200);
    QTRY_VERIFY_WITH_TIMEOUT(boxes.count() >= 1, 12000);
    QTRY_COMPARE_WITH_TIMEOUT(boxes.openNow(), 0, 6000);
    notices.evaluate(1, inputs(false, false));
    notices.evaluate(2, inputs(false, false));
    QVERIFY(attempts.size() >= 3);
    QVERIFY(attempts[0].first && !attempts[0].sent);
    QVERIFY(attempts[1].first && !attempts[1].sent);
    QVERIFY(boxes.mostOpenAtOnce() <= 2);
    for (const auto &box : boxes.boxes())
        QCOMPARE(box.text, Notices::resendErrorText());
}

void TestNotices::notice2IsHandedOverBeforeTheAlarmStarts() {
    QTemporaryDir dir;
    const QString sound = dir.filePath("alarma.mp3");
    QCOMPARE(QProcess::execute(
                 "sox", {"-n", "-r", "44100", "-c", "1", sound, "synth", "1.5", "sine", "660"}),
             0);
    // A server that never answers: the alarm must not wait for it.
    SmtpSink server({"--hang"});
    RuntimeSettings s = mailSettings(server);
    s.SmtpUser.clear();
    s.Mail2Enabled = 1;
    s.AlarmEnabled = 1;
    TestSupport::BoxRecorder boxes;
    AlarmPlayer player;
    openAlarmAtStartup(player, sound);
    AlarmControl alarm(player, s);
    Notices notices(s);
    TestSupport::showWhatItTells(notices);
    notices.setTimeouts(SmtpTimeouts{1000, 1000});
    bool playingAtHandOver = true;
    connect(&notices, &Notices::handedOver, [&](int notice, bool first) {
        QCOMPARE(notice, 2);
        QVERIFY(first);
        playingAtHandOver = player.isPlaying();
    });

    // The display pass's order.
    const InputState in = inputs(false, true);
    notices.evaluate(1, in);
    notices.evaluate(2, in);
    alarm.evaluate(in);
    QVERIFY(!playingAtHandOver);
    QVERIFY(notices.sending(2));
    QVERIFY(player.isPlaying()); // at once, while the exchange still waits
    QVERIFY(server.waitFor("connect", 1));
    QTRY_VERIFY_WITH_TIMEOUT(!notices.sending(2), 5000);
    QCOMPARE(boxes.count(), 0); // a first send fails silently
}

// A blip at the moment the input turns on: the notice must not wait a whole
// resend period. It is tried again after the first wait, then twice that,
// silently, and the status says so until it goes.
void TestNotices::aFailedFirstSendIsRetriedSoonAndShown() {
    SmtpSink server;
    RuntimeSettings s = mailSettings(server);
    s.SmtpUser.clear();
    s.SmtpPort = QString::number(TestSupport::deadPort());
    s.Mail1Enabled = 1;
    TestSupport::BoxRecorder boxes;
    Notices notices(s, nullptr, 400); // a first wait of 0.4 s instead of a minute
    TestSupport::showWhatItTells(notices);
    QList<Attempt> attempts;
    recordAttempts(notices, &attempts);
    QStringList statuses;
    connect(&notices, &Notices::statusChanged, [&] { statuses << notices.statusText(); });

    notices.evaluate(1, inputs(true, false));
    QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 1, 5000);
    QVERIFY(notices.retryTimer(1).isActive());
    QCOMPARE(notices.retryTimer(1).interval(), 400);
    QVERIFY2(notices.statusText().startsWith("Aviso 1 no enviado (reintento "),
             qPrintable(notices.statusText()));
    QVERIFY(notices.statusDetail().startsWith("Aviso 1: Error en el envío por SMTP"));
    QTRY_COMPARE_WITH_TIMEOUT(attempts.size(), 2, 5000);
    QCOMPARE(notices.retryTimer(1).interval(), 800);

    // The server is reachable again: the next try goes, and the text goes with it.
    s.SmtpPort = server.portText();
    QVERIFY(server.waitFor("message", 1, 10000));
    QTRY_VERIFY_WITH_TIMEOUT(notices.statusText().isEmpty(), 5000);
    QVERIFY(!notices.retryTimer(1).isActive());
    QVERIFY(notices.timer(1).isActive());
    QCOMPARE(notices.timer(1).interval(), 3600 * 1000); // resends as before
    for (const Attempt &a : attempts)
        QVERIFY(a.first);
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(statuses.last(), QString());

    // Retries stop where the resend period comes; the resend then speaks up.
    notices.evaluate(1, inputs(false, false));
    attempts.clear();
    s.SmtpPort = QString::number(TestSupport::deadPort());
    notices.setResendIntervalOverrideMs(2000);
    notices.evaluate(1, inputs(true, false));
    QVERIFY(QTest::qWaitFor([&] { return boxes.count() >= 1; }, 10000));
    notices.evaluate(1, inputs(false, false));
    QVERIFY(attempts.size() >= 3);
    QVERIFY(attempts[0].first && attempts[1].first); // retried after 0.4 s (and maybe 0.8 s more)
    qsizetype firstResend = 0;
    while (firstResend < attempts.size() && attempts[firstResend].first)
        ++firstResend;
    QVERIFY(firstResend < attempts.size() && firstResend <= 3); // 1.6 s more would pass 2 s
    QCOMPARE(boxes.boxes().first().text, Notices::resendErrorText());
    // Over: no try is due, but that the notice never went stays said.
    QCOMPARE(notices.statusText(), QString("Aviso 1 no enviado"));
}

// A server (or someone in between) that offers no encryption gets no
// password at run time either; the resend box and the status bar say why.
void TestNotices::noPasswordInClearAtRunTime() {
    SmtpSink server({"--auth", "operador:s3creta"});
    RuntimeSettings s = mailSettings(server);
    s.SmtpAllowClear = 0;
    s.Mail2Enabled = 1;
    TestSupport::BoxRecorder boxes;
    Notices notices(s);
    TestSupport::showWhatItTells(notices);
    QList<Attempt> attempts;
    recordAttempts(notices, &attempts);
    notices.setResendIntervalOverrideMs(300);

    notices.evaluate(2, inputs(false, true));
    QVERIFY(QTest::qWaitFor([&] { return boxes.count() >= 1; }, 5000));
    notices.evaluate(2, inputs(false, false));
    QCOMPARE(attempts.first().fault, MailFault::NoTls);
    QVERIFY(notices.statusText().startsWith("Aviso 2 no enviado: servidor sin cifrado"));
    QCOMPARE(boxes.boxes().first().kind, MessageBoxes::Kind::Error);
    QCOMPARE(boxes.boxes().first().buttons, MessageBoxes::Buttons::Yes);
    QCOMPARE(boxes.boxes().first().text, attempts.last().error);
    QVERIFY(boxes.lastText().contains("\"Enviar sin cifrar\""));
    server.readNow(200);
    QCOMPARE(server.events("auth").size(), 0);
    QVERIFY(server.events("connect").size() >= 2);
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestNotices test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_notices.moc"
