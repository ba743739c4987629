#pragma once

#include "device/CommandOutput.h"

class TFDM;

// The command output's recorder on the log: each pulse that went out becomes
// an Escritura row, on a connection that is already open only (the command
// window never opens the database).
CommandRecorder commandRecorder(TFDM &fdm);
