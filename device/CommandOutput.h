#pragma once

#include "common/IntervalTimer.h"

#include <QByteArray>
#include <QObject>
#include <functional>

class ComSerie;

// The fixed command frames, each with its carriage return and line feed.
namespace CommandFrames {
QByteArray allOff();
// The frame that sets output 1..8; empty for any other number.
QByteArray output(int n);
} // namespace CommandFrames

// A pulse's timing: the wait before the frames, each of the two pauses
// between them, and the wait before the pulse is over. Benchmarks and tests
// change it; the program keeps the defaults.
struct CommandTiming {
    int executeMs = 750;
    int pauseMs = 100;
    int closeMs = 750;
};

// Records a command that went out on output n (1..8), or the all-off word
// alone (n = 0); throws AppError when it cannot. The log wires it in from
// above; an empty recorder records nothing.
using CommandRecorder = std::function<void(int n)>;

// Pulses one output of the controller: at the tick of Reloj_Ejecuta the
// all-off frame, the output's frame and the all-off frame again, a pause
// apart, then the record of a command that went out; the tick of
// Reloj_Espera ends the pulse. One pulse at a time; the command window shows
// it while it runs.
class CommandOutput : public QObject {
    Q_OBJECT
public:
    enum class Start { Started, NotConnected, NoSuchOutput, Busy };

    CommandOutput(ComSerie &port, CommandRecorder record, QObject *parent = nullptr);

    // For the next pulse.
    void setTiming(const CommandTiming &timing) { m_timing = timing; }

    // Starts pulsing output n (1..8) while the port is connected.
    Start pulse(int n);
    bool busy() const { return m_busy; }
    int CommandNumber = 0; // the output of the pulse under way

    IntervalTimer *const Reloj_Ejecuta;
    IntervalTimer *const Reloj_Espera;

    // Right after the port opened, before any poll: the all-off frame that a
    // pulse still owes the controller goes out once and is recorded (n = 0).
    // Returns what went wrong for the operator (the record failed), else
    // empty; a frame that could not be written stays owed, and the poll
    // finds the port's failure itself.
    QString sendOwedAllOff();
    bool allOffOwed() const { return m_owedAllOff; }

    static QString notConnectedText();

signals:
    // The pulse is over; failure is empty when every frame went out and the
    // command was recorded.
    void finished(int n, const QString &failure);

private:
    void Reloj_EjecutaTimer();
    void Reloj_EsperaTimer();
    bool writeFrame(const QByteArray &frame, QString &failure);
    void end(const QString &failure);

    ComSerie &m_port;
    CommandRecorder m_record;
    CommandTiming m_timing;
    bool m_busy = false;
    // From a pulse's command frame on, until an all-off frame has gone out
    // after it: a pulse whose last frame failed (the port went away, the
    // line took no bytes) may have left its output on.
    bool m_owedAllOff = false;
};
