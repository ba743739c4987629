#include "device/CommandOutput.h"

#include "common/AppError.h"
#include "device/ComSerie.h"

#include <QThread>

namespace CommandFrames {

QByteArray allOff() {
    return QByteArrayLiteral(":01100000FF00020000EF\r\n");
}

QByteArray output(int n) {
    // Bit n-1 of the command word; the check characters are part of the text.
    static const char *const kFrames[8] = {
        ":01100000FF00020001EE", ":01100000FF00020002ED", ":01100000FF00020004EB",
        ":01100000FF00020008E7", ":01100000FF00020010DF", ":01100000FF00020020CF",
        ":01100000FF00020040AF", ":01100000FF000200806F",
    };
    if (n < 1 || n > 8)
        return {};
    return QByteArray(kFrames[n - 1]) + "\r\n";
}

} // namespace CommandFrames

CommandOutput::CommandOutput(ComSerie &port, CommandRecorder record, QObject *parent)
    : QObject(parent), Reloj_Ejecuta(new IntervalTimer(QStringLiteral("Reloj_Ejecuta"), 750, this)),
      Reloj_Espera(new IntervalTimer(QStringLiteral("Reloj_Espera"), 750, this)), m_port(port),
      m_record(std::move(record)) {
    connect(Reloj_Ejecuta, &QTimer::timeout, this, &CommandOutput::Reloj_EjecutaTimer);
    connect(Reloj_Espera, &QTimer::timeout, this, &CommandOutput::Reloj_EsperaTimer);
}

QString CommandOutput::notConnectedText() {
    return QStringLiteral("Falla envio de comando. El equipo no esta conectado!");
}

CommandOutput::Start CommandOutput::pulse(int n) {
    if (!m_port.connected())
        return Start::NotConnected;
    if (CommandFrames::output(n).isEmpty())
        return Start::NoSuchOutput;
    if (m_busy)
        return Start::Busy;
    m_busy = true;
    CommandNumber = n;
    Reloj_Ejecuta->setInterval(m_timing.executeMs);
    Reloj_Espera->setInterval(m_timing.closeMs);
    Reloj_Ejecuta->start();
    return Start::Started;
}

bool CommandOutput::writeFrame(const QByteArray &frame, QString &failure) {
    if (m_port.writeText(frame))
        return true;
    failure = QStringLiteral("Falla envio de comando. %1").arg(m_port.errorString());
    return false;
}

void CommandOutput::Reloj_EjecutaTimer() {
    // The sequence runs once, whatever happens in it: an output is never
    // pulsed again without the operator.
    Reloj_Ejecuta->stop();
    const QByteArray command = CommandFrames::output(CommandNumber);

    // The pauses block the whole user-interface thread on purpose: no poll
    // request may go out between the three frames.
    // From the command frame on, the output may be on until an all-off
    // frame has gone out: one that fails stays owed for the next connect.
    QString failure;
    bool commandSent = false;
    if (writeFrame(CommandFrames::allOff(), failure)) {
        m_owedAllOff = false; // an earlier pulse's debt is paid too
        QThread::msleep(m_timing.pauseMs);
        m_owedAllOff = true;
        if (writeFrame(command, failure)) {
            commandSent = true;
            QThread::msleep(m_timing.pauseMs);
            if (writeFrame(CommandFrames::allOff(), failure))
                m_owedAllOff = false;
        }
    }

    // Only a command that went out is recorded.
    if (commandSent && m_record) {
        if (const auto recordFailure = failureOf([this] { m_record(CommandNumber); })) {
            if (!failure.isEmpty())
                failure += u'\n';
            failure += *recordFailure;
        }
    }

    if (!failure.isEmpty()) {
        end(failure);
        return;
    }
    Reloj_Espera->start();
}

void CommandOutput::Reloj_EsperaTimer() {
    end({});
}

void CommandOutput::end(const QString &failure) {
    Reloj_Ejecuta->stop();
    Reloj_Espera->stop();
    m_busy = false;
    emit finished(CommandNumber, failure);
}

QString CommandOutput::sendOwedAllOff() {
    if (!m_owedAllOff || !m_port.connected() || !m_port.writeText(CommandFrames::allOff()))
        return {};
    m_owedAllOff = false;
    if (!m_record)
        return {};
    return failureOf([this] { m_record(0); }).value_or(QString());
}
