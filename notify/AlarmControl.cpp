#include "notify/AlarmControl.h"

#include "common/AppError.h"
#include "common/AppInfo.h"
#include "device/InputState.h"
#include "settings/Settings.h"

AlarmControl::AlarmControl(AlarmPlayer &player, const RuntimeSettings &settings, QObject *parent)
    : QObject(parent), m_player(player), m_settings(settings) {
    connect(&m_player, &AlarmPlayer::completionNotice, this, &AlarmControl::PlayAlarma1Notify);
}

void AlarmControl::evaluate(const InputState &inputs) {
    if (m_settings.AlarmEnabled != 1)
        return;
    if (inputs.isOn(16))
        run([this] { m_player.Play(); });
    else
        run([this] { m_player.Stop(); });
}

void AlarmControl::PlayAlarma1Notify(AlarmPlayer::Result result) {
    if (result != AlarmPlayer::Result::Successful)
        return;
    // At the end of the file, so Play starts it again from the beginning.
    m_player.setNotifyNext(true);
    run([this] { m_player.Play(); });
}

// A player without a file fails at every pass; the operator hears of it once,
// and again only after it has worked in between.
void AlarmControl::run(const std::function<void()> &operation) {
    const auto failure = failureOf(operation);
    if (!failure) {
        m_reported.clear();
        return;
    }
    if (*failure == m_reported)
        return;
    m_reported = *failure;
    emit tell(OperatorMessage::error(*failure, AppInfo::title()));
}

void openAlarmAtStartup(AlarmPlayer &player, const QString &path) {
    player.setEnabled(true);
    player.setFileName(path);
    player.Open();
}
