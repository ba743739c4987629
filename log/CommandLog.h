#pragma once

#include "device/CommandOutput.h"

#include <QString>

class LogWriter;
class TFDM;

// The command output's recorder on the log: each pulse that went out becomes
// an Escritura row, on a connection that is already open only (the command
// window never opens the database).
CommandRecorder commandRecorder(TFDM &fdm);

// The same through the log's writer, which never holds up the window: a
// command is recorded once the writer has opened the database, or a viewer
// has, and is kept like a snapshot while the database takes no rows.
CommandRecorder commandRecorder(LogWriter &writer, const TFDM &fdm, const QString &path);
