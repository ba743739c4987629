#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <optional>

typedef struct _Mix_Music Mix_Music;

// The alarm sound player, `PlayAlarma1`: one MP3 file, played through the
// SDL mixer's music stream. Every operation runs on the GUI thread; Play
// returns at once and the end of the sound comes back later as a completion
// notice, also on the GUI thread. Only one player may exist at a time: the
// mixer has a single music stream.
//
// The audio device is open only while it is needed: SDL's audio thread mixes
// (silence included) for as long as the device is open, which is most of what
// an idle station would spend. Open reads the file into memory and checks that
// the device opens and the file decodes; the device is closed again once no
// sound has played for deviceLingerMs, and reopened by the next Play, which
// decodes the file again from memory and goes on from where it stopped.
class AlarmPlayer : public QObject {
    Q_OBJECT
public:
    enum class Result { Successful, Superseded, Aborted, Failure };
    Q_ENUM(Result)

    // Long enough that an input flickering on and off does not close and
    // reopen the device at every display pass.
    static constexpr int deviceLingerMs = 5000;

    explicit AlarmPlayer(QObject *parent = nullptr);
    ~AlarmPlayer() override; // closes the open file and the device

    // Closes the open file, then opens fileName(): reads it, opens the audio
    // device and decodes the file. On failure throws AppError with a text for
    // the operator, and no file is open afterwards.
    void Open();
    // Plays from the current position; a sound at its end starts again from
    // the beginning, a stopped one goes on from where it stopped. Returns at
    // once. Asks for a completion notice unless setNotifyNext(false) was called
    // just before. A Play while playing supersedes the earlier request. Throws
    // AppError when the device closed since the last sound cannot be reopened;
    // the position is kept for the next Play.
    void Play();
    // Pauses: the position stays where the sound stopped. Asks for no notice
    // unless setNotifyNext(true) was called just before. A pending notice of a
    // Play reports Aborted.
    void Stop();

    // One-shot choice for the next command only.
    void setNotifyNext(bool notify) { m_notifyNext = notify; }

    // Kept for the editor's alarm box; the operations do not depend on it.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    // Takes effect at the next Open.
    void setFileName(const QString &path) { m_fileName = path; }
    QString fileName() const { return m_fileName; }

    bool isOpen() const { return m_open; }
    bool isPlaying() const { return m_state == State::Playing; }
    double positionSeconds() const;
    double durationSeconds() const;

signals:
    void completionNotice(AlarmPlayer::Result result);

private:
    enum class State { Stopped, Playing, Paused, AtEnd };

    static void musicFinished(); // on the mixer's audio thread
    void onMusicFinished(quint64 generation);
    void acquireDevice();
    void releaseDevice();
    void load();
    void unload();
    void releaseWhenIdle();
    void close();
    void requireOpen() const;
    void post(Result result);
    bool takeNotify(bool byDefault);

    // The open file's bytes and its kind, decoded again at every reopening.
    QByteArray m_sound;
    int m_soundType = 0;
    bool m_open = false;
    double m_duration = 0;
    // Decoded only while the device is held.
    Mix_Music *m_music = nullptr;
    // Whether m_music has been handed to the mixer since it was decoded.
    bool m_started = false;
    // Where a stopped sound goes on once it has been decoded again.
    double m_resumeAt = 0;
    State m_state = State::Stopped;
    QString m_fileName;
    bool m_enabled = false;
    bool m_pendingNotice = false;
    std::optional<bool> m_notifyNext;
    bool m_holdsDevice = false;
    QTimer m_idle;
    // Bumped before every start from the beginning and after every halt, so
    // that a finished callback of an earlier run is recognised and dropped.
    std::atomic<quint64> m_generation{1};
    std::atomic<quint64> m_endedGeneration{0};

    static std::atomic<AlarmPlayer *> s_current;
};
