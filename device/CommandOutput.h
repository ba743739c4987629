#pragma once

#include <QByteArray>

#include <functional>

class ComSerie;
class QWidget;

// The fixed command frames, each with its carriage return and line feed.
namespace CommandFrames {
QByteArray allOff();
// The frame that sets output 1..8; empty for any other number.
QByteArray output(int n);
} // namespace CommandFrames

// The command window's timing: the wait before the pulse, each of the two
// pauses between the frames, and the wait before the window closes.
// Benchmarks shorten it to run many pulses; the program keeps the defaults.
struct CommandTiming {
    int executeMs = 750;
    int pauseMs = 100;
    int closeMs = 750;
};

// Records a command that went out on output n (1..8), or the all-off word
// alone (n = 0); throws AppError when it cannot. The log wires it in from
// above; an empty recorder records nothing.
using CommandRecorder = std::function<void(int n)>;

// The all-off frame a pulse still owes the controller: from the command
// frame on, until an all-off frame has gone out after it. A pulse whose last
// frame failed (the port went away, the line took no bytes) may have left
// its output on; the main window keeps this for the run.
struct OwedAllOff {
    bool owed = false;
};

// Button n (1..8) of the main window: pulses output n through a modal
// command window while the port is connected; otherwise refuses with an
// error box and sends nothing. Each pulse that went out goes to record; owed
// (when given) follows the pulse's closing all-off frame.
void commandButtonClick(QWidget *mainWindow, ComSerie &port, const CommandRecorder &record, int n,
                        const CommandTiming &timing = {}, OwedAllOff *owed = nullptr);

// Right after the port opened, before any poll: the all-off frame still
// owed goes out once and is recorded (n = 0). Returns what went wrong for
// the operator (the record failed), else empty; a frame that could not be
// written stays owed, and the poll finds the port's failure itself.
QString sendOwedAllOff(ComSerie &port, OwedAllOff &owed, const CommandRecorder &record);
