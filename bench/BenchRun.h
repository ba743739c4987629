#pragma once

// How the benches wait and count CPU. Waiting runs the event loop as the
// program runs it: timers fire when due and nothing else wakes the thread
// (QTest::qWait sleeps 10 ms between its rounds of events, which delays the
// timers under test and adds wake-ups of its own). CPU comes from the
// kernel's counters of the process, or of each of its threads.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace Bench {

// Runs the event loop for ms milliseconds.
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(ms);
    loop.exec();
}

// Runs the event loop until done() holds or maxMs have passed; done() is
// asked every checkMs, which wakes the thread that often: keep it out of
// what a CPU figure counts. True when done() held.
inline bool runUntil(const std::function<bool()> &done, int maxMs, int checkMs = 100) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer end, check;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    end.start(maxMs);
    check.start(checkMs);
    loop.exec();
    return done();
}

// CPU seconds of this process: every thread, living or ended.
inline double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of a process, every thread living or ended (/proc/PID/stat,
// in clock ticks of 10 ms).
inline double cpuSecondsOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // After the command name in parentheses: utime and stime are fields 14 and 15.
    const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return (f[11].toDouble() + f[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// One thread of a process as /proc/PID/task shows it: its name, the time it
// ran (schedstat, in ns) and how often it gave the processor up or had it
// taken (voluntary and involuntary context switches: its wake-ups, near
// enough).
struct ThreadUse {
    QByteArray name;
    double cpuSeconds = 0;
    qint64 switches = 0;
};
using ThreadUses = QHash<qint64, ThreadUse>; // by thread id

inline ThreadUses threadsOf(qint64 pid) {
    ThreadUses out;
    const QString task = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList tids = QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        ThreadUse t;
        QFile comm(task + u'/' + tid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            t.name = comm.readAll().trimmed();
        // Threads nobody named carry the program's name: the first is the
        // window thread.
        if (tid.toLongLong() == pid)
            t.name += " (main)";
        QFile sched(task + u'/' + tid + QStringLiteral("/schedstat"));
        if (!sched.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        t.cpuSeconds = sched.readAll().split(' ').value(0).toDouble() / 1e9;
        QFile status(task + u'/' + tid + QStringLiteral("/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("voluntary_ctxt_switches:") ||
                    line.startsWith("nonvoluntary_ctxt_switches:"))
                    t.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        out.insert(tid.toLongLong(), t);
    }
    return out;
}

inline ThreadUses threadsOfSelf() {
    return threadsOf(::getpid());
}

// What each thread living at the end used between two readings (a thread
// that started meanwhile counts whole; one that ended is missing: see
// ended()).
inline ThreadUses usedBetween(const ThreadUses &before, const ThreadUses &after) {
    ThreadUses out;
    for (auto it = after.begin(); it != after.end(); ++it) {
        ThreadUse u = it.value();
        const auto b = before.find(it.key());
        if (b != before.end()) {
            u.cpuSeconds -= b->cpuSeconds;
            u.switches -= b->switches;
        }
        out.insert(it.key(), u);
    }
    return out;
}

inline int ended(const ThreadUses &before, const ThreadUses &after) {
    int n = 0;
    for (auto it = before.begin(); it != before.end(); ++it)
        n += !after.contains(it.key());
    return n;
}

inline double totalCpu(const ThreadUses &threads) {
    double s = 0;
    for (const ThreadUse &t : threads)
        s += t.cpuSeconds;
    return s;
}

inline qint64 totalSwitches(const ThreadUses &threads) {
    qint64 n = 0;
    for (const ThreadUse &t : threads)
        n += t.switches;
    return n;
}

// The threads of a reading summed by name (a pool's threads share one).
inline QList<std::pair<QByteArray, ThreadUse>> byName(const ThreadUses &threads) {
    QHash<QByteArray, ThreadUse> sums;
    for (const ThreadUse &t : threads) {
        ThreadUse &s = sums[t.name];
        s.name = t.name;
        s.cpuSeconds += t.cpuSeconds;
        s.switches += t.switches;
    }
    QList<std::pair<QByteArray, ThreadUse>> out;
    for (auto it = sums.begin(); it != sums.end(); ++it)
        out.append({it.key(), it.value()});
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return a.second.cpuSeconds > b.second.cpuSeconds;
    });
    return out;
}

// One round of a CPU figure: the event loop runs for a fixed time while
// the counters of a process (this one or another) are read around it.
struct Round {
    double seconds = 0;     // wall time of the round
    double cpuPercent = 0;  // of one core, from the threads' own counters
    double statPercent = 0; // the same from /proc/PID/stat (10 ms ticks; counts ended threads)
    double wakeups = 0;     // context switches per second, all threads
    int threadsEnded = 0;   // threads that ended during the round (their time is in statPercent)
    ThreadUses threads;     // what each thread used
};

inline Round round(qint64 pid, int ms) {
    Round r;
    const ThreadUses before = threadsOf(pid);
    const double stat0 = cpuSecondsOf(pid);
    QElapsedTimer clock;
    clock.start();
    runFor(ms);
    const ThreadUses after = threadsOf(pid);
    const double stat1 = cpuSecondsOf(pid);
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.threads = usedBetween(before, after);
    r.threadsEnded = ended(before, after);
    r.cpuPercent = 100.0 * totalCpu(r.threads) / r.seconds;
    r.statPercent = 100.0 * (stat1 - stat0) / r.seconds;
    r.wakeups = totalSwitches(r.threads) / r.seconds;
    return r;
}

// The round with the median CPU (the lower middle one of an even count).
inline Round medianRound(QList<Round> rounds) {
    if (rounds.isEmpty())
        return {};
    std::sort(rounds.begin(), rounds.end(),
              [](const Round &a, const Round &b) { return a.cpuPercent < b.cpuPercent; });
    return rounds[(rounds.size() - 1) / 2];
}

// "median 0.53 % (0.49 .. 0.61), 23.1 wake-ups/s" with the threads of the
// median round that used at least a thousandth of the round's CPU.
inline void printRounds(const char *what, const QList<Round> &rounds, bool threads = true) {
    if (rounds.isEmpty())
        return;
    double lo = rounds.first().cpuPercent, hi = lo;
    for (const Round &r : rounds) {
        lo = std::min(lo, r.cpuPercent);
        hi = std::max(hi, r.cpuPercent);
    }
    const Round m = medianRound(rounds);
    std::printf("%s: CPU median %.3f %% of a core (%.3f .. %.3f over %lld rounds of %.0f s; "
                "ticks %.3f %%), %.1f wake-ups/s\n",
                what, m.cpuPercent, lo, hi, static_cast<long long>(rounds.size()), m.seconds,
                m.statPercent, m.wakeups);
    if (!threads)
        return;
    const double total = totalCpu(m.threads);
    for (const auto &[name, use] : byName(m.threads))
        if (use.cpuSeconds > total / 1000.0 || use.switches > 0)
            std::printf("    %-24s %7.3f %%  %7.1f wake-ups/s\n", name.constData(),
                        100.0 * use.cpuSeconds / m.seconds, use.switches / m.seconds);
    if (m.threadsEnded > 0)
        std::printf("    (%d threads ended during the round)\n", m.threadsEnded);
}

} // namespace Bench
