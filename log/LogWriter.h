#pragma once

#include "log/LogUpgrade.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;
class TFDM;

// The log's writes, on a thread and a connection of their own: the window
// thread hands over the snapshots and commands and never waits on the disk.
//
// Rows that cannot be stored (the database missing, locked, read-only, full)
// are kept in memory, in the order they were taken and with the date and
// time they were taken at, and written before any newer row as soon as the
// database takes rows again. At most maxPending() rows are kept; beyond it
// the oldest go and are counted.
class LogWriter : public QObject {
    Q_OBJECT
public:
    // Two days of rows at the shortest period (10 s).
    static constexpr int kDefaultMaxPending = 2 * 8640;

    // What the last attempt on the database found.
    enum class Outcome {
        Stored,   // everything pending is written
        Opened,   // the file opened; nothing was due
        OpenFail, // the file cannot be opened (text: the library's words)
        ReadOnly, // the file opens but takes no rows
        StoreFail // a read or a write failed (text: the library's words)
    };
    Q_ENUM(Outcome)

    using Registers = std::array<qint32, 6>;

    explicit LogWriter(QObject *parent = nullptr);
    ~LogWriter() override; // rows still pending are given up; finish() first

    // A logger tick: opens the database on path (the connection opens even
    // with nothing to store, so that commands can be recorded), and keeps the
    // snapshot when its registers differ from the last one kept (stored or
    // pending). Never waits.
    void postTick(const QString &path, const std::optional<Registers> &snapshot);
    // A command sent to output 1..8, recorded with the time it went out.
    void postCommand(const QString &path, int output);
    // Logging began (start) or stopped: the record of when the station was
    // logging, kept in order with the rows, through outages too.
    void postPeriod(const QString &path, bool start);

    // The local date and time as Fecha holds it: yyyy-mm-dd hh:mm:ss.
    static QByteArray now();

    // True once the connection has been opened (commands are recorded only
    // from then on).
    bool everOpened() const { return m_everOpened.load(); }
    int pending() const;
    int maxPending() const;
    void setMaxPending(int rows);
    // How long a write waits for another connection's lock before it counts
    // as failed and is tried again later.
    void setBusyTimeoutMs(int ms);
    // Runs on the writer's thread right after each open (benchmarks slow the
    // commits down through it).
    void setOpenHook(std::function<void(sqlite3 *)> hook);

    // The longest a job waited from its posting until it was written or
    // found failing, since the last reset.
    double longestWaitMs() const { return m_longestWaitUs.load() / 1000.0; }
    void resetLongestWait() { m_longestWaitUs = 0; }

    // Waits until every job posted so far has been tried; false on time-out.
    bool waitForIdle(int timeoutMs = 10000);
    // A clean close: tries for up to timeoutMs to write what is pending,
    // then stops the thread. Returns the rows that could not be kept (still
    // pending or dropped since the last report).
    int finish(int timeoutMs);

signals:
    // After each attempt, queued to the thread that made the writer.
    void attempted(LogWriter::Outcome outcome, const QString &text);
    // Rows dropped for want of room since the last report; sent once the
    // backlog is written.
    void dropped(int rows);
    // A log of an older version is being brought up to date (0..99), or is
    // (100).
    void upgradeProgress(int percent);
    // The upgrade stopped for this run (a read-only or full file): the file
    // is left as it is and rows are still stored.
    void upgradeFailed(const QString &text);
    // Triggers or views the program did not make were found in the file
    // (LogDefences::foreignObjects), each told once a run; rows are still
    // stored.
    void foreignObjectsFound(const QStringList &objects);

private:
    struct Row {
        bool command = false;
        char period = 0; // 'S' logging began, 'E' it stopped; 0 for a row
        char taken[20] = {};
        Registers regs{};
        int output = 0;
    };
    struct Job {
        std::chrono::steady_clock::time_point posted = std::chrono::steady_clock::now();
        QString path;
        std::optional<Row> row;
        bool tick = false; // a logger tick (change test) rather than a command
    };

    void run();
    void handle(Job &job);
    void flush();
    bool prepare();
    void finalize();
    bool write(const Row &row);
    void report(Outcome outcome, const QString &text);
    void upgradeStep();
    void checkSchema();

    std::unique_ptr<TFDM> m_db; // used on the writer's thread only
    sqlite3 *m_preparedOn = nullptr;
    sqlite3_stmt *m_insertLectura = nullptr;
    sqlite3_stmt *m_insertEscritura = nullptr;
    QString m_path;
    std::optional<Registers> m_lastKept;
    std::function<void(sqlite3 *)> m_openHook;
    LogUpgrade m_upgrade;
    int m_upgradeShown = -1;
    qint64 m_schemaChecked = -1; // the schema version last looked through
    QStringList m_foreignTold;
    std::atomic<qint64> m_longestWaitUs = 0;
    // The connection while an upgrade step runs on it, so that a close can
    // cut a long step short (it is taken up again at the next start).
    std::mutex m_stepMutex;
    sqlite3 *m_stepping = nullptr;
    void interruptStep();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    std::deque<Row> m_pending;
    int m_maxPending = kDefaultMaxPending;
    int m_dropped = 0;
    int m_busyMs = 1000;
    quint64 m_posted = 0;
    quint64 m_done = 0;
    bool m_stop = false;
    bool m_retryDue = false;
    bool m_closing = false;
    std::atomic<bool> m_everOpened = false;
    std::thread m_thread;
};
