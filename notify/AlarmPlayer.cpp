#include "notify/AlarmPlayer.h"

#include "common/AppError.h"

#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <SDL.h>
#include <SDL_mixer.h>

std::atomic<AlarmPlayer *> AlarmPlayer::s_current{nullptr};

namespace {
// Players holding the audio device; it is closed when the last one lets go.
int s_audioUsers = 0;

QString sdlError() {
    return QString::fromUtf8(SDL_GetError());
}
} // namespace

AlarmPlayer::AlarmPlayer(QObject *parent) : QObject(parent) {
    AlarmPlayer *expected = nullptr;
    if (!s_current.compare_exchange_strong(expected, this))
        qWarning("AlarmPlayer: another player exists; the mixer has one music stream");
    m_idle.setSingleShot(true);
    m_idle.setInterval(deviceLingerMs);
    m_idle.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_state != State::Playing)
            unload();
    });
}

AlarmPlayer::~AlarmPlayer() {
    m_pendingNotice = false; // nobody is left to hear it
    close();                 // the halt waits for a finished callback in progress
    unload();
    AlarmPlayer *self = this;
    s_current.compare_exchange_strong(self, nullptr);
}

void AlarmPlayer::acquireDevice() {
    if (m_holdsDevice)
        return;
    if (s_audioUsers == 0) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // Qt owns the process's signals
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            throw AppError(
                QStringLiteral("No se pudo iniciar el sistema de sonido: %1").arg(sdlError()));
        Mix_Init(MIX_INIT_MP3);
        if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
            const QString why = sdlError();
            Mix_Quit();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            throw AppError(
                QStringLiteral("No se pudo abrir el dispositivo de sonido: %1").arg(why));
        }
    }
    ++s_audioUsers;
    m_holdsDevice = true;
    s_current = this;
    Mix_HookMusicFinished(&AlarmPlayer::musicFinished);
}

// Closing the audio subsystem as well ends every thread SDL started for it
// (the mixing thread, and the ALSA driver's device watch).
void AlarmPlayer::releaseDevice() {
    if (!m_holdsDevice)
        return;
    m_holdsDevice = false;
    if (--s_audioUsers == 0) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Opens the device if it is closed and decodes the open file from memory.
void AlarmPlayer::load() {
    if (m_music)
        return;
    acquireDevice();
    SDL_RWops *source = SDL_RWFromConstMem(m_sound.constData(), int(m_sound.size()));
    Mix_Music *music = source ? Mix_LoadMUSType_RW(source, Mix_MusicType(m_soundType), 1) : nullptr;
    if (music && Mix_MusicDuration(music) <= 0) {
        SDL_SetError("el archivo no contiene sonido");
        Mix_FreeMusic(music);
        music = nullptr;
    }
    if (!music) {
        const QString why = sdlError();
        releaseDevice();
        throw AppError(QStringLiteral("El archivo \"%1\" no es un sonido MP3 que se pueda "
                                      "reproducir.\r\nDetalle: %2")
                           .arg(m_fileName, why));
    }
    m_music = music;
    m_started = false;
}

// Frees the decoded sound, keeping where a stopped one goes on, and closes
// the device.
void AlarmPlayer::unload() {
    m_idle.stop();
    if (m_music) {
        if (m_state == State::Paused && m_started) {
            if (m_endedGeneration.load() == m_generation.load())
                m_state = State::AtEnd; // it ran out just as it was stopped
            else
                m_resumeAt = qMax(0.0, Mix_GetMusicPosition(m_music));
        }
        Mix_HaltMusic(); // runs the finished callback at once, for this run
        ++m_generation;  // ...which makes that callback stale
        Mix_FreeMusic(m_music);
        m_music = nullptr;
        m_started = false;
    }
    releaseDevice();
}

void AlarmPlayer::releaseWhenIdle() {
    m_idle.start();
}

namespace {
// The kind the file's name gives, as the mixer's own loading by name does;
// other names are recognised from their contents.
Mix_MusicType soundTypeFor(const QString &path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"mp3" || ext == u"mpg" || ext == u"mpeg" || ext == u"mad")
        return MUS_MP3;
    if (ext == u"wav")
        return MUS_WAV;
    if (ext == u"ogg")
        return MUS_OGG;
    if (ext == u"flac")
        return MUS_FLAC;
    return MUS_NONE;
}
} // namespace

void AlarmPlayer::Open() {
    m_notifyNext.reset();
    close();
    if (m_fileName.isEmpty())
        throw AppError(QStringLiteral("No se ha indicado ningún archivo de sonido para la alarma"));
    const QFileInfo info(m_fileName);
    if (!info.isFile())
        throw AppError(
            QStringLiteral("No se encuentra el archivo de sonido \"%1\"").arg(m_fileName));
    QFile file(m_fileName);
    if (!info.isReadable() || !file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("No se puede leer el archivo de sonido \"%1\"").arg(m_fileName));
    m_sound = file.readAll();
    m_soundType = soundTypeFor(m_fileName);
    try {
        load();
    } catch (...) {
        m_sound.clear();
        releaseWhenIdle();
        throw;
    }
    m_duration = Mix_MusicDuration(m_music);
    m_resumeAt = 0;
    m_state = State::Stopped;
    m_open = true;
    releaseWhenIdle();
}

void AlarmPlayer::close() {
    if (!m_open)
        return;
    if (m_state == State::Playing && m_pendingNotice)
        post(Result::Aborted);
    m_pendingNotice = false;
    if (m_music) {
        Mix_HaltMusic(); // runs the finished callback at once, for this run
        ++m_generation;  // ...which makes that callback stale
        Mix_FreeMusic(m_music);
        m_music = nullptr;
        m_started = false;
    }
    m_sound.clear();
    m_open = false;
    m_resumeAt = 0;
    m_state = State::Stopped;
    releaseWhenIdle(); // the device stays for an Open that follows at once
}

bool AlarmPlayer::takeNotify(bool byDefault) {
    const bool notify = m_notifyNext.value_or(byDefault);
    m_notifyNext.reset();
    return notify;
}

void AlarmPlayer::requireOpen() const {
    if (m_open)
        return;
    throw AppError(QStringLiteral("No hay ningún archivo de sonido abierto para la alarma"));
}

void AlarmPlayer::Play() {
    const bool notify = takeNotify(true);
    requireOpen();
    if (m_state == State::Playing) {
        // The sound goes on; only the request that will hear of its end changes.
        if (m_pendingNotice)
            post(Result::Superseded);
        m_pendingNotice = notify;
        return;
    }
    load();
    m_idle.stop();
    const bool endedWhileStopped =
        m_state == State::Paused && m_started && m_endedGeneration.load() == m_generation.load();
    int failed = 0;
    if (m_state == State::Paused && !endedWhileStopped) {
        if (m_started) {
            Mix_ResumeMusic();
        } else {
            // Decoded again since it stopped: a new run, from where it was.
            ++m_generation;
            failed = Mix_FadeInMusicPos(m_music, 0, 0, m_resumeAt);
        }
    } else {
        // From the beginning: a new run, so callbacks of an earlier one are stale.
        ++m_generation;
        failed = Mix_PlayMusic(m_music, 0);
    }
    if (failed != 0) {
        m_state = State::AtEnd;
        if (notify)
            post(Result::Failure);
        releaseWhenIdle();
        throw AppError(
            QStringLiteral("No se pudo reproducir el sonido de alarma: %1").arg(sdlError()));
    }
    m_started = true;
    m_state = State::Playing;
    m_pendingNotice = notify;
}

void AlarmPlayer::Stop() {
    const bool notify = takeNotify(false);
    requireOpen();
    if (m_state == State::Playing) {
        Mix_PauseMusic();
        m_state = State::Paused;
        if (m_pendingNotice)
            post(Result::Aborted);
        m_pendingNotice = false;
        releaseWhenIdle();
    }
    if (notify)
        post(Result::Successful);
}

double AlarmPlayer::positionSeconds() const {
    if (!m_open)
        return 0;
    if (m_state == State::AtEnd)
        return durationSeconds();
    if (m_state == State::Stopped)
        return 0;
    if (!m_started)
        return m_resumeAt;
    return qMax(0.0, Mix_GetMusicPosition(m_music));
}

double AlarmPlayer::durationSeconds() const {
    return m_open ? qMax(0.0, m_duration) : 0;
}

void AlarmPlayer::post(Result result) {
    QMetaObject::invokeMethod(
        this, [this, result] { emit completionNotice(result); }, Qt::QueuedConnection);
}

void AlarmPlayer::musicFinished() {
    AlarmPlayer *player = s_current.load();
    if (!player)
        return;
    const quint64 generation = player->m_generation.load();
    player->m_endedGeneration.store(generation);
    QMetaObject::invokeMethod(
        player, [player, generation] { player->onMusicFinished(generation); },
        Qt::QueuedConnection);
}

void AlarmPlayer::onMusicFinished(quint64 generation) {
    if (generation != m_generation.load() || m_state != State::Playing)
        return; // an earlier run, or a run already stopped
    m_state = State::AtEnd;
    releaseWhenIdle(); // a replay in the notice's handler keeps the device
    if (m_pendingNotice) {
        m_pendingNotice = false;
        emit completionNotice(Result::Successful);
    }
}
