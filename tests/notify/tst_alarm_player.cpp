// The alarm player on the real SDL mixer (dummy audio driver) with MP3 files
// made by sox at test time, and the display pass's alarm step that loops it.
#include "common/AppError.h"
#include "common/AppInfo.h"
#include "device/InputState.h"
#include "notify/AlarmControl.h"
#include "notify/AlarmPlayer.h"
#include "settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <SDL_mixer.h>

namespace {

// Every completion notice, and whether it came on the GUI thread.
struct NoticeLog {
    // Notices are recorded in arrival order. onGuiThread is ANDed on every notice, so one notice
    // delivered off the GUI thread leaves it false for good.
    explicit NoticeLog(AlarmPlayer &player) {
        QObject::connect(&player, &AlarmPlayer::completionNotice, &player,
                         [this](AlarmPlayer::Result r) {
                             results.append(r);
                             onGuiThread &= QThread::currentThread() == qApp->thread();
                         });
    }
    int count(AlarmPlayer::Result r) const { return int(results.count(r)); }
    // Returns false if fewer than n notices of kind r have come within timeoutMs. Events are
    // processed while it waits, so queued notices can arrive.
    bool waitFor(AlarmPlayer::Result r, int n, int timeoutMs = 4000) {
        return QTest::qWaitFor([&] { return count(r) >= n; }, timeoutMs);
    }
    QList<AlarmPlayer::Result> results;
    bool onGuiThread = true;
};

// Input 16 sits at zero-based index 15; every other bit keeps InputState's default.
InputState input16(bool on) {
    InputState s;
    s.bits[15] = on ? 1 : 0;
    return s;
}

// SDL's own record of whether the mixer's device is open.
bool deviceOpen() {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    // Mix_QuerySpec returns 0 while the mixer has no open audio device, so a nonzero result means
    // SDL holds the device open.
    return Mix_QuerySpec(&frequency, &format, &channels) != 0;
}

bool waitForDeviceClosed() {
    // Allows four linger periods, so a device that closes slightly late still counts as closed.
    return QTest::qWaitFor([] { return !deviceOpen(); }, 4 * AlarmPlayer::deviceLingerMs);
}

// Gives an empty string when Open succeeds, otherwise the AppError text. The file name is set
// first because Open takes the path from the player.
QString openError(AlarmPlayer &player, const QString &path) {
    player.setFileName(path);
    try {
        player.Open();
    } catch (const AppError &e) {
        return e.text();
    }
    return QString();
}

} // namespace

// Each slot builds its own AlarmPlayer. So open files, play positions and notice logs never carry
// over from one case to the next.
class TestAlarmPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openFailuresLeaveNoFileOpen();
    void unavailableAudioDeviceFailsOpenClearly();
    void playsToTheEndAndNotifiesOnce();
    void stopKeepsThePositionAndPlayResumes();
    void deviceClosedWhileSilentAndResumesWhereItStopped();
    void playWhilePlayingSupersedes();
    void reopeningWhilePlayingLeavesNoStaleNotice();
    void controlLoopsWhileInput16IsOn();
    void controlLeavesPlayerAloneWhenAlarmDisabled();
    void playerWithoutFileReportedOnce();

private:
    // The sounds generated in initTestCase live here and are removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_short, m_long, m_garbage;
};

// Needs sox on the PATH; QProcess::execute returning 0 means sox exited cleanly. With "-n" there
// is no input file, so "synth" writes a 0.4 s and a 1.5 s mono sine at 44100 Hz.
void TestAlarmPlayer::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_short = m_dir.filePath("corto.mp3");
    m_long = m_dir.filePath("largo.mp3");
    m_garbage = m_dir.filePath("basura.mp3");
    QCOMPARE(QProcess::execute(
                 "sox", {"-n", "-r", "44100", "-c", "1", m_short, "synth", "0.4", "sine", "880"}),
             0);
    QCOMPARE(QProcess::execute(
                 "sox", {"-n", "-r", "44100", "-c", "1", m_long, "synth", "1.5", "sine", "660"}),
             0);
    QByteArray noise;
    // Fixed bytes that the player must reject as not MP3, as checked further down.
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 7919) % 251));
    TestSupport::writeFile(m_garbage, noise);
}

void TestAlarmPlayer::openFailuresLeaveNoFileOpen() {
    AlarmPlayer player;
    // With no file open, both Play and Stop throw instead of doing nothing.
    QVERIFY_THROWS_EXCEPTION(AppError, player.Play());
    QVERIFY_THROWS_EXCEPTION(AppError, player.Stop());

    QString text = openError(player, m_dir.filePath("no-existe.mp3"));
    QVERIFY2(text.startsWith(QStringLiteral("No se encuentra el archivo de sonido")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("no-existe.mp3")));
    QVERIFY(!player.isOpen());

    QVERIFY(openError(player, m_short).isEmpty());
    QVERIFY(player.isOpen());
    // A bad file closes the good one first; nothing is open afterwards.
    text = openError(player, m_garbage);
    QVERIFY2(text.contains(QStringLiteral("no es un sonido MP3")), qPrintable(text));
    QVERIFY(!player.isOpen());
    QVERIFY_THROWS_EXCEPTION(AppError, player.Play());
}

void TestAlarmPlayer::unavailableAudioDeviceFailsOpenClearly() {
    // The driver is saved and restored so that later cases get the dummy driver that main set.
    const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    {
        AlarmPlayer player;
        const QString text = openError(player, m_short);
        QVERIFY2(text.startsWith(QStringLiteral("No se pudo iniciar el sistema de sonido")),
                 qPrintable(text));
        QVERIFY(!player.isOpen());
    }
    qputenv("SDL_AUDIODRIVER", driver);
    // The first player went out of scope before the driver was restored. A clean open here shows a
    // failed device start is not remembered.
    AlarmPlayer player; // the device is tried again at the next open
    QVERIFY(openError(player, m_short).isEmpty());
}

void TestAlarmPlayer::playsToTheEndAndNotifiesOnce() {
    AlarmPlayer player;
    NoticeLog log(player);
    QVERIFY(openError(player, m_short).isEmpty());
    player.Play();
    QVERIFY(player.isPlaying()); // returns at once, the notice comes later
    QVERIFY(log.results.isEmpty());
    // Once the notice arrives, a further 400 ms with still one entry shows the end is notified
    // once only.
    QVERIFY(log.waitFor(AlarmPlayer::Result::Successful, 1));
    QTest::qWait(400);
    QCOMPARE(log.results, QList<AlarmPlayer::Result>{AlarmPlayer::Result::Successful});
    QVERIFY(log.onGuiThread);
    QVERIFY(!player.isPlaying());

    // At the end: Play starts again from the beginning.
    player.Play();
    QTest::qWait(100);
    // Play after the end restarts. A resumed play would already report about 0.4 s, the length of
    // the file, instead of under 0.3 s.
    QVERIFY(player.positionSeconds() < 0.3);
    QVERIFY(log.waitFor(AlarmPlayer::Result::Successful, 2));

    // The one-shot choice: no notice for this Play, the default again after it.
    player.setNotifyNext(false);
    player.Play();
    QTest::qWait(900);
    QCOMPARE(log.count(AlarmPlayer::Result::Successful), 2);
    player.Play();
    QVERIFY(log.waitFor(AlarmPlayer::Result::Successful, 3));
}

void TestAlarmPlayer::stopKeepsThePositionAndPlayResumes() {
    AlarmPlayer player;
    NoticeLog log(player);
    QVERIFY(openError(player, m_long).isEmpty());
    // The final results list holds no entry for this call, which shows a Stop with nothing playing
    // sends no notice.
    player.Stop(); // nothing playing: no effect, no notice
    player.Play();
    QTest::qWait(600);
    player.Stop();
    const double stoppedAt = player.positionSeconds();
    // Stopping about 0.6 s into the 1.5 s file; the bounds of 0.2 to 1.2 leave room for timer
    // slack.
    QVERIFY2(stoppedAt > 0.2 && stoppedAt < 1.2, qPrintable(QString::number(stoppedAt)));
    QVERIFY(log.waitFor(AlarmPlayer::Result::Aborted, 1));
    QTest::qWait(400);
    // Once stopped, the position stays within 10 ms over a further 400 ms.
    QVERIFY(qAbs(player.positionSeconds() - stoppedAt) < 0.01);

    player.Play();
    QTest::qWait(50);
    // Play after Stop resumes from the stopped position rather than from zero.
    QVERIFY(player.positionSeconds() >= stoppedAt - 0.01);
    QVERIFY(log.waitFor(AlarmPlayer::Result::Successful, 1));
    QCOMPARE(log.results, (QList<AlarmPlayer::Result>{AlarmPlayer::Result::Aborted,
                                                      AlarmPlayer::Result::Successful}));
}

// An open device keeps SDL's mixing thread awake all the time; it is opened
// for the sound only, and the sound survives its closing.
void TestAlarmPlayer::deviceClosedWhileSilentAndResumesWhereItStopped() {
    AlarmPlayer player;
    NoticeLog log(player);
    QVERIFY(openError(player, m_long).isEmpty());
    // Open starts the device only briefly. It closes again by itself while the file stays open.
    QVERIFY(deviceOpen()); // the open tried the device
    QVERIFY(waitForDeviceClosed());
    QVERIFY(player.isOpen());

    player.Play();
    QVERIFY(deviceOpen());
    QTest::qWait(600);
    player.Stop();
    const double stoppedAt = player.positionSeconds();
    QVERIFY2(stoppedAt > 0.2 && stoppedAt < 1.2, qPrintable(QString::number(stoppedAt)));
    QVERIFY(waitForDeviceClosed());
    // Closing the device keeps the play position, so a later Play picks up where Stop left it.
    QVERIFY(qAbs(player.positionSeconds() - stoppedAt) < 0.01);

    player.Play();
    QVERIFY(deviceOpen());
    QTest::qWait(50);
    QVERIFY2(player.positionSeconds() >= stoppedAt - 0.01,
             qPrintable(QString::number(player.positionSeconds())));
    QVERIFY(log.waitFor(AlarmPlayer::Result::Successful, 1));
    QCOMPARE(log.results, (QList<AlarmPlayer::Result>{AlarmPlayer::Result::Aborted,
                                                      AlarmPlayer::Result::Successful}));
    QVERIFY(waitForDeviceClosed()); // after the end as well
}

void TestAlarmPlayer::playWhilePlayingSupersedes() {
    AlarmPlayer player;
    NoticeLog log(player);
    QVERIFY(openError(player, m_short).isEmpty());
    player.Play();
    QTest::qWait(100);
    const double before = player.positionSeconds();
    player.Play();
    // A second Play while the first still runs reports the first as Superseded and keeps going.
    QVERIFY(player.positionSeconds() >= before); // goes on, no restart
    QVERIFY(log.waitFor(AlarmPlayer::Result::Successful, 1));
    QTest::qWait(300);
    QCOMPARE(log.results, (QList<AlarmPlayer::Result>{AlarmPlayer::Result::Superseded,
                                                      AlarmPlayer::Result::Successful}));
}

void TestAlarmPlayer::reopeningWhilePlayingLeavesNoStaleNotice() {
    AlarmPlayer player;
    NoticeLog log(player);
    QVERIFY(openError(player, m_short).isEmpty());
    player.Play();
    QTest::qWait(150);
    QVERIFY(openError(player, m_long).isEmpty());
    // Opening another file stops the current sound and leaves it Aborted. Waiting 150 + 700 ms
    // passes the short file's end, yet no Successful notice comes from it.
    QVERIFY(!player.isPlaying());
    QTest::qWait(700); // past the end of the first file
    QCOMPARE(log.count(AlarmPlayer::Result::Successful), 0);
    QCOMPARE(log.count(AlarmPlayer::Result::Aborted), 1);
    QCOMPARE(player.positionSeconds(), 0.0);
}

void TestAlarmPlayer::controlLoopsWhileInput16IsOn() {
    AlarmPlayer player;
    NoticeLog log(player);
    RuntimeSettings settings;
    settings.AlarmEnabled = 1;
    AlarmControl control(player, settings);
    // After this, the player holds m_short and is enabled, which is what the control needs before
    // it can play.
    openAlarmAtStartup(player, m_short);
    QVERIFY(player.isEnabled());
    QCOMPARE(player.fileName(), m_short);

    // One pass per poll cycle; the file is much shorter than the time it stays on.
    for (int pass = 0; pass < 8; ++pass) {
        control.evaluate(input16(true));
        QTest::qWait(250);
    }
    QVERIFY2(log.count(AlarmPlayer::Result::Successful) >= 2,
             qPrintable(QString::number(log.count(AlarmPlayer::Result::Successful))));
    QVERIFY(player.isPlaying());

    // Turning the input off stops the sound at once, and no further ends arrive during the 700 ms
    // wait.
    control.evaluate(input16(false));
    QVERIFY(!player.isPlaying());
    const int ends = log.count(AlarmPlayer::Result::Successful);
    QTest::qWait(700);
    QVERIFY(!player.isPlaying());
    QCOMPARE(log.count(AlarmPlayer::Result::Successful), ends);
}

void TestAlarmPlayer::controlLeavesPlayerAloneWhenAlarmDisabled() {
    AlarmPlayer player;
    RuntimeSettings settings;
    // With AlarmEnabled at 2, the control neither reports the missing file nor starts, nor stops,
    // the player.
    settings.AlarmEnabled = 2;
    AlarmControl control(player, settings);
    TestSupport::showWhatItTells(control);
    TestSupport::BoxRecorder boxes;
    control.evaluate(input16(true)); // no file open, yet nothing is reported
    QTest::qWait(50);
    QCOMPARE(boxes.count(), 0);
    openAlarmAtStartup(player, m_long);
    control.evaluate(input16(true));
    QVERIFY(!player.isPlaying());
    // A Play started by hand survives an evaluate with the input off.
    player.Play();
    control.evaluate(input16(false));
    QVERIFY(player.isPlaying());
}

void TestAlarmPlayer::playerWithoutFileReportedOnce() {
    AlarmPlayer player;
    RuntimeSettings settings;
    settings.AlarmEnabled = 1;
    AlarmControl control(player, settings);
    TestSupport::showWhatItTells(control);
    TestSupport::BoxRecorder boxes;
    // The missing file leaves the player without one, and every evaluate while the input is on
    // finds it so.
    QVERIFY_THROWS_EXCEPTION(AppError, openAlarmAtStartup(player, m_dir.filePath("no-existe.mp3")));
    // The input is off on every third pass, so it turns on ten times over the 30 passes, yet only
    // one box may appear.
    for (int pass = 0; pass < 30; ++pass) {
        control.evaluate(input16(pass % 3 != 0));
        QTest::qWait(5);
    }
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes().first().title, AppInfo::title());
    QCOMPARE(boxes.boxes().first().kind, MessageBoxes::Kind::Error);
    QVERIFY(boxes.lastText().contains(QStringLiteral("No hay ningún archivo de sonido")));

    // Once the player works again, a later failure is reported again.
    openAlarmAtStartup(player, m_long);
    control.evaluate(input16(true));
    control.evaluate(input16(false));
    QVERIFY_THROWS_EXCEPTION(AppError, openAlarmAtStartup(player, m_garbage));
    control.evaluate(input16(true));
    control.evaluate(input16(true));
    QTest::qWait(50);
    QCOMPARE(boxes.count(), 2);
}

int main(int argc, char **argv) {
    // The dummy SDL driver and the offscreen Qt platform let the test run with no sound card or
    // display, unless the environment already names others.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QApplication must exist before the test object, because NoticeLog compares against qApp's
    // thread.
    QApplication app(argc, argv);
    TestAlarmPlayer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_alarm_player.moc"
