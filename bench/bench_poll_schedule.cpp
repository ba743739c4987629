// Spacing of the request frames as the simulated controller timestamps them,
// over a long connected run: period of the chain, spacing of its steps, and
// drift of the period. The window thread runs a real event loop, as the
// program's does. Usage: bench_poll_schedule [seconds=300]
#include "BenchRun.h"
#include "BenchStats.h"
#include "device/ComSerie.h"
#include "device/PollCycle.h"
#include "tests/support/Simulator.h"

#include <QApplication>
#include <QSysInfo>
#include <cstdio>

// The frame timestamps come from the simulated controller, so the figures measure when requests
// arrive on its side of the port, not when the station sends them.
int main(int argc, char *argv[]) {
    runHeadless();
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 300;

    TestSupport::Simulator sim;
    if (!sim.start()) {
        fprintf(stderr, "no simulator\n");
        return 1;
    }
    ComSerie port;
    const QString device = sim.devicePath();
    // The resolver ignores the port name it is given and always returns the simulator's device
    // path.
    port.setDeviceResolver([device](const QString &) { return device; });
    port.setDataBits(8);
    port.setFlowControl(SerialSettings::Flow::None);
    PollCycle poll(port);
    IntervalTimer display(QStringLiteral("Reloj_Graficos"), 100);
    // The display timer stops itself at each timeout, so it ticks once for every time the poll
    // starts it.
    QObject::connect(&display, &QTimer::timeout, [&] { display.stop(); });
    poll.setDisplayTimer(&display);
    if (!port.open()) {
        fprintf(stderr, "%s\n", qPrintable(port.errorString()));
        return 1;
    }
    poll.Reloj_Principal.start();
    Bench::runFor(seconds * 1000);
    poll.Reloj_Principal.stop();
    // Another second of the event loop lets the frames of the last chain still be recorded before
    // they are read.
    Bench::runFor(1000);

    const auto frames = sim.frames();
    QList<double> periods, steps, chainStarts;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // A frame ending in "1810D6" starts a chain and adds no step; every other frame adds its
        // gap from the frame before it, in ms.
        if (frames[i].text.endsWith("1810D6"))
            chainStarts << frames[i].t;
        else if (i > 0)
            steps << (frames[i].t - frames[i - 1].t) * 1000.0;
    }
    for (qsizetype i = 1; i < chainStarts.size(); ++i)
        periods << (chainStarts[i] - chainStarts[i - 1]) * 1000.0;
    const double span = chainStarts.size() > 1 ? chainStarts.last() - chainStarts.first() : 0;
    // Drift is measured against a nominal period of 1 s. For example, 301 chain starts spread over
    // 300.6 s give a drift of 0.6 s, which is 2 ms per period.
    const double drift = span - (chainStarts.size() - 1) * 1.0;

    printf("machine: %s, %d s connected run, %lld frames, %lld chains\n",
           qPrintable(QSysInfo::prettyProductName()), seconds, (long long)frames.size(),
           (long long)chainStarts.size());
    printf("period ms:       median %.1f  p99 %.1f  max %.1f\n", percentile(periods, 50),
           percentile(periods, 99), percentile(periods, 100));
    printf("step spacing ms: median %.1f  p99 %.1f  max %.1f\n", percentile(steps, 50),
           percentile(steps, 99), percentile(steps, 100));
    printf("drift of the period: %.1f ms over %.0f s (%.3f ms per period)\n", drift * 1000.0, span,
           chainStarts.size() > 1 ? drift * 1000.0 / (chainStarts.size() - 1) : 0.0);
    return 0;
}
