/*
 * Each recorder captures its log objects by reference, so they must outlive the returned function;
 * only the path is copied into the second.
 */
#include "log/CommandLog.h"

#include "log/LogStatements.h"
#include "log/LogWriter.h"
#include "log/TFDM.h"

CommandRecorder commandRecorder(TFDM &fdm) {
    return [&fdm](int n) {
        if (fdm.isOpen())
            fdm.SQLEntrada.run(LogStatements::escrituraInsert(n));
    };
}

CommandRecorder commandRecorder(LogWriter &writer, const TFDM &fdm, const QString &path) {
    return [&writer, &fdm, path](int n) {
        if (writer.everOpened() || fdm.isOpen())
            writer.postCommand(path, n);
    };
}
