#include "log/CommandLog.h"

#include "log/LogStatements.h"
#include "log/TFDM.h"

CommandRecorder commandRecorder(TFDM &fdm) {
    return [&fdm](int n) {
        if (fdm.isOpen())
            fdm.SQLEntrada.run(LogStatements::escrituraInsert(n));
    };
}
