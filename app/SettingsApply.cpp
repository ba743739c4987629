// The main window takes the settings the configuration editor has just
// saved: port name, logging, buttons, background, icons, panels, positions,
// alarm and mail settings, in that order. The other line settings wait for
// the next start.
#include "app/TFMain.h"

#include "settings/AppliedSettings.h"

#include "display/PictureLoader.h"
#include "log/PeriodicLogger.h"
#include "plant/PlantLink.h"

#include <QLabel>
#include <QPushButton>

void TFMain::applySettings(const AppliedSettings &s) {
    RuntimeSettings &running = m_station->settings();
    // 1. Takes effect at the next connection.
    m_station->Com_Serie.setPortName(s.portName);

    // 2. The running logger follows the new period at its next tick.
    running.DbEnabled = s.dbFlag;
    if (s.loggingOn)
        running.RecordSeconds = s.recordSeconds;
    m_station->logger().arm(s.loggingOn, s.recordSeconds);

    // 3.
    for (int n = 0; n < 8; ++n) {
        const AppliedSettings::Button &from = s.buttons[n];
        RuntimeSettings::Button &to = running.Buttons[n];
        to.Enabled = from.on ? QStringLiteral("Si") : QStringLiteral("No");
        to.Text = from.caption;
        Boton[n]->setEnabled(from.on);
        Boton[n]->setVisible(from.on);
        if (from.on)
            Boton[n]->setText(from.caption);
    }

    // 4. A picture that cannot be loaded stops here; the editor reports it.
    Imagen->setPixmap(PictureLoader::load(s.backgroundPath));
    running.BackgroundPath = s.backgroundPath;

    // 5.
    for (int n = 0; n < 16; ++n) {
        const AppliedSettings::Icon &from = s.icons[n];
        RuntimeSettings::Icon &to = running.Icons[n];
        QLabel *icon = ImagenN[n];
        to.Enabled = from.on ? QStringLiteral("Si") : QStringLiteral("No");
        m_station->setIconInUse(n + 1, from.on);
        if (!from.on) {
            icon->setEnabled(false);
            icon->hide();
            continue;
        }
        icon->setEnabled(true);
        icon->setPixmap(m_station->display().pictures().get(from.offPath));
        to.OnPath = from.onPath;
        to.OffPath = from.offPath;
        icon->show();
    }

    // 6.
    for (int n = 0; n < 4; ++n) {
        const AppliedSettings::Panel &from = s.panels[n];
        RuntimeSettings::Panel &to = running.Panels[n];
        QLabel *info = Panel_Info[n];
        to.Enabled = from.on ? QStringLiteral("Si") : QStringLiteral("No");
        info->setEnabled(from.on);
        info->setVisible(from.on);
        if (!from.on)
            continue;
        info->setText(QStringLiteral("0 ") + from.unit);
        to.Unit = from.unit;
        to.Decimals = from.decimals;
        to.A = from.a;
        to.B = from.b;
        to.C = from.c;
    }

    // 7. Shown or not, every control goes to its place.
    for (int n = 0; n < 16; ++n) {
        ImagenN[n]->move(s.icons[n].left, s.icons[n].top);
        running.Icons[n].Left = s.icons[n].left;
        running.Icons[n].Top = s.icons[n].top;
    }
    for (int n = 0; n < 4; ++n) {
        Panel_Info[n]->move(s.panels[n].left, s.panels[n].top);
        running.Panels[n].Left = s.panels[n].left;
        running.Panels[n].Top = s.panels[n].top;
    }

    // 8. The alarm player keeps its file until the next start or test.
    running.AlarmEnabled = s.alarmEnabled;
    running.AlarmSoundPath = s.alarmSoundPath;
    running.SmtpServer = s.smtpServer;
    running.MailFrom = s.mailFrom;
    running.SmtpPort = s.smtpPort;
    running.ResendIndex = s.resendIndex;
    running.SmtpUser = s.smtpUser;
    running.SmtpPassword = s.smtpPassword;
    running.MailTo = s.mailTo;
    running.Mail1Enabled = s.mail1Enabled;
    running.Mail1Subject = s.mail1Subject;
    running.Mail1Body = s.mail1Body;
    running.Mail2Enabled = s.mail2Enabled;
    running.Mail2Subject = s.mail2Subject;
    running.Mail2Body = s.mail2Body;
    running.SmtpImplicitTls = s.smtpImplicitTls;
    running.SmtpAllowClear = s.smtpAllowClear;
    running.SmtpCaFile = s.smtpCaFile;

    // The plant link restarts only when its settings changed.
    m_station->plant().configure(s.plant, running.databasePath());

    // 9.
    update();
}
