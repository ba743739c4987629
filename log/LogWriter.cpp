/*
 * LogWriter moves every database write onto its own thread so that the posting thread never waits
 * on the disk. postTick, postCommand and postPeriod stamp a row with the local time, queue it as a
 * Job under m_mutex and wake run(). run() takes the whole queue at once, opens the newest path and
 * applies the change test to ticks. It then appends rows to the bounded m_pending deque and
 * flushes it oldest first in batches, emitting attempted after each round. While no work waits,
 * run() advances the log upgrade one step at a time, and interruptStep lets finish and the
 * destructor cut a step short. Prepared statements belong to the connection in m_preparedOn and
 * are finalized whenever that connection changes.
 */
#include "log/LogWriter.h"

#include "common/AppError.h"
#include "log/LogDefences.h"
#include "log/TFDM.h"

#include <QDateTime>
#include <chrono>
#include <cstring>
#include <sqlite3.h>

namespace {

// Column 1 is Fecha, then 16 text bits and six integer words: 23 placeholders in all, bound in
// that order by write().
constexpr char kInsertLectura[] =
    "insert into Lectura (Fecha,bit1,bit2,bit3,bit4,bit5,bit6,bit7,bit8,bit9,bit10,bit11,bit12,"
    "bit13,bit14,bit15,bit16,word1,word2,word3,word4,word5,word6) "
    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
// One Bit column per output; write() marks only the commanded one.
constexpr char kInsertEscritura[] =
    "Insert into Escritura (Fecha,Bit1,Bit2,Bit3,Bit4,Bit5,Bit6,Bit7,Bit8) "
    "values(?,?,?,?,?,?,?,?,?)";

constexpr char kPeriodTable[] =
    "CREATE TABLE IF NOT EXISTS Periodos (Inicio TEXT NOT NULL, Fin TEXT)";
constexpr char kPeriodStart[] = "INSERT INTO Periodos (Inicio, Fin) VALUES (?1, NULL)";
// Only the newest stretch is closed, and only while its Fin is still NULL, so an end with no open
// stretch changes no row.
constexpr char kPeriodEnd[] = "UPDATE Periodos SET Fin = ?1 WHERE rowid = "
                              "(SELECT max(rowid) FROM Periodos) AND Fin IS NULL";

// Rows of a backlog go in transactions of this many: one commit each, and no
// lock held for long.
constexpr int kBatch = 500;
// While rows wait, the database is tried again this often.
constexpr auto kRetry = std::chrono::milliseconds(1000);
// The shorter wait applies once finish() has set m_retryDue, so pending rows get their last tries
// quickly.
constexpr auto kRetryClosing = std::chrono::milliseconds(200);

const char *bit(bool on) {
    // Set bits are stored as "Si" and clear ones as "-", both as text.
    return on ? "Si" : "-";
}

} // namespace

// The thread starts last, after m_db exists; registering Outcome lets the queued attempted signal
// carry it.
LogWriter::LogWriter(QObject *parent) : QObject(parent), m_db(std::make_unique<TFDM>()) {
    qRegisterMetaType<LogWriter::Outcome>();
    m_thread = std::thread([this] { run(); });
}

// m_stop is set under the mutex so that run's wait predicates see it. A running upgrade step is
// interrupted, and the statements are finalized only after the join, because the writer thread
// uses them. Pending rows are not written.
LogWriter::~LogWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    interruptStep();
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    finalize();
}

QByteArray LogWriter::now() {
    // The result is exactly 19 Latin-1 characters; each post copies those into Row::taken, whose
    // 20th byte stays zero.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

void LogWriter::postTick(const QString &path, const std::optional<Registers> &snapshot) {
    Job job;
    job.path = path;
    job.tick = true;
    // Without a snapshot the job carries no row but still makes run() open the database.
    if (snapshot) {
        Row row;
        std::memcpy(row.taken, now().constData(), 19);
        row.regs = *snapshot;
        job.row = row;
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // m_posted counts every post; run() advances m_done by the same jobs once they are tried,
        // which waitForIdle compares.
        ++m_posted;
    }
    m_wake.notify_all();
}

void LogWriter::postCommand(const QString &path, int output) {
    Job job;
    job.path = path;
    Row row;
    row.command = true;
    std::memcpy(row.taken, now().constData(), 19);
    row.output = output;
    job.row = row;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_posted;
    }
    m_wake.notify_all();
}

void LogWriter::postPeriod(const QString &path, bool start) {
    Job job;
    job.path = path;
    Row row;
    row.period = start ? 'S' : 'E';
    std::memcpy(row.taken, now().constData(), 19);
    job.row = row;
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        ++m_posted;
    }
    m_wake.notify_all();
}

int LogWriter::pending() const {
    std::lock_guard lock(m_mutex);
    return int(m_pending.size());
}

int LogWriter::maxPending() const {
    std::lock_guard lock(m_mutex);
    return m_maxPending;
}

void LogWriter::setMaxPending(int rows) {
    std::lock_guard lock(m_mutex);
    // A value below 1 becomes 1; the new limit trims the backlog at the next append.
    m_maxPending = std::max(1, rows);
}

void LogWriter::setBusyTimeoutMs(int ms) {
    std::lock_guard lock(m_mutex);
    m_busyMs = ms;
}

void LogWriter::setOpenHook(std::function<void(sqlite3 *)> hook) {
    std::lock_guard lock(m_mutex);
    m_openHook = std::move(hook);
}

bool LogWriter::waitForIdle(int timeoutMs) {
    std::unique_lock lock(m_mutex);
    // Only jobs posted before the call are waited for; the wait also ends if the thread is gone.
    const quint64 target = m_posted;
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_done >= target || !m_thread.joinable(); });
}

int LogWriter::finish(int timeoutMs) {
    std::unique_lock lock(m_mutex);
    if (m_thread.joinable()) {
        m_retryDue = true;
        m_closing = true;
        m_wake.notify_all();
        interruptStep(); // rows waiting go before the rest of an upgrade
        // The wait ends when both queues are empty or the time runs out, whichever comes first.
        m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return m_jobs.empty() && m_pending.empty(); });
        m_stop = true;
        lock.unlock();
        m_wake.notify_all();
        // A second interrupt stops a step that began after the first one.
        interruptStep();
        m_thread.join();
        lock.lock();
    }
    // For example, 3 rows still pending and 2 dropped since the last report return 5.
    const int lost = int(m_pending.size()) + m_dropped;
    m_pending.clear();
    m_dropped = 0;
    return lost;
}

void LogWriter::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        // Upgrade steps run only with no work waiting, no close under way, and statements prepared
        // on the current connection.
        if (m_jobs.empty() && m_pending.empty() && !m_closing && m_upgrade.running() &&
            m_db->Conexion && m_db->Conexion == m_preparedOn) {
            // Idle: one short step of bringing an older log up to date.
            lock.unlock();
            upgradeStep();
            lock.lock();
            continue;
        }
        if (m_jobs.empty()) {
            // With nothing pending and no retry asked for, the thread sleeps until a post.
            // Otherwise it also wakes on the timer, so pending rows are retried without new ticks.
            if (m_pending.empty() && !m_retryDue)
                m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty() || m_retryDue; });
            else
                m_wake.wait_for(lock, m_retryDue ? kRetryClosing : kRetry,
                                [&] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                break;
        }
        std::deque<Job> jobs;
        jobs.swap(m_jobs);
        // The fast retry lasts only while rows still wait.
        m_retryDue = m_retryDue && !m_pending.empty();
        lock.unlock();

        // The newest path counts: the settings name one file for the run.
        if (!jobs.empty())
            m_path = jobs.back().path;
        // With no path yet, the jobs are counted done and their rows are not kept.
        if (m_path.isEmpty()) {
            lock.lock();
            m_done += jobs.size();
            m_idle.notify_all();
            continue; // nothing was ever asked of the database
        }
        Outcome outcome = Outcome::Opened;
        QString text;
        bool open = false;
        try {
            {
                std::lock_guard l(m_mutex);
                // m_busyMs is written by setBusyTimeoutMs from other threads, hence the lock.
                m_db->setBusyTimeoutMs(m_busyMs);
            }
            m_db->ensureOpen(m_path);
            open = true;
            m_everOpened = true;
        } catch (const ReadOnlyDatabase &) {
            outcome = Outcome::ReadOnly;
        } catch (const AppError &e) {
            outcome = Outcome::OpenFail;
            text = e.text();
        }
        // A first open, or a reopen on a replaced file, gives a new connection. Old statements are
        // finalized, the hook runs, the upgrade restarts and m_schemaChecked = -1 forces a new
        // schema check.
        if (open && m_db->Conexion != m_preparedOn) {
            finalize();
            m_preparedOn = m_db->Conexion;
            std::function<void(sqlite3 *)> hook;
            {
                std::lock_guard l(m_mutex);
                hook = m_openHook;
            }
            if (hook)
                hook(m_db->Conexion);
            m_upgradeShown = -1;
            if (m_upgrade.begin(m_db->Conexion)) {
                m_upgradeShown = m_upgrade.percent();
                emit upgradeProgress(m_upgradeShown);
            }
            m_schemaChecked = -1;
        }
        if (open)
            checkSchema();
        // Set once the file was read this round, so a tick with nothing new still reports Stored.
        bool reached = false;
        for (Job &job : jobs) {
            if (!job.row)
                continue;
            if (job.tick) {
                // The change test: against the last row kept while rows
                // wait, else against the most recently stored row.
                std::optional<Registers> last = m_lastKept;
                // A Lectura row still waiting means the file's last row is stale, so the change
                // test uses m_lastKept instead.
                bool pendingLectura = false;
                {
                    std::lock_guard l(m_mutex);
                    for (const Row &r : m_pending)
                        pendingLectura = pendingLectura || (!r.command && !r.period);
                }
                if (open && !pendingLectura && outcome == Outcome::Opened) {
                    try {
                        const auto stored = m_db->lastLectura();
                        reached = true;
                        last.reset();
                        if (stored) {
                            Registers words{};
                            bool fits = true;
                            // A stored word outside the qint32 range (for example 2^31) clears
                            // fits, so nothing is compared and the snapshot is kept.
                            for (int i = 0; i < 6; ++i) {
                                fits =
                                    fits && (*stored)[i] >= INT32_MIN && (*stored)[i] <= INT32_MAX;
                                words[i] = qint32((*stored)[i]);
                            }
                            if (fits)
                                last = words;
                        }
                        // What the file holds now is what later snapshots
                        // compare with should it fail.
                        m_lastKept = last;
                    } catch (const AppError &e) {
                        outcome = Outcome::StoreFail;
                        text = e.text();
                    }
                }
                // A snapshot equal to the last row kept is skipped.
                if (last && *last == job.row->regs)
                    continue;
                m_lastKept = job.row->regs;
            }
            std::lock_guard l(m_mutex);
            m_pending.push_back(*job.row);
            // With a limit of 3 and 3 rows waiting, a fourth row pops the oldest and m_dropped
            // becomes 1.
            while (int(m_pending.size()) > m_maxPending) {
                m_pending.pop_front();
                ++m_dropped;
            }
        }
        // A flush is tried only when the open succeeded and no read has failed this round.
        if (open && outcome == Outcome::Opened) {
            bool any;
            {
                std::lock_guard l(m_mutex);
                any = !m_pending.empty();
            }
            if (any) {
                flush();
                std::lock_guard l(m_mutex);
                if (m_pending.empty()) {
                    outcome = Outcome::Stored;
                } else {
                    outcome = Outcome::StoreFail;
                    // flush leaves failed rows in m_pending, so anything left means the store
                    // failed.
                    text = m_db->lastError();
                }
            } else if (reached) {
                outcome = Outcome::Stored;
            }
        }
        report(outcome, text);

        // Each job's wait runs from its posting until this attempt finished.
        const auto now = std::chrono::steady_clock::now();
        for (const Job &job : jobs) {
            const qint64 us =
                std::chrono::duration_cast<std::chrono::microseconds>(now - job.posted).count();
            if (us > m_longestWaitUs.load())
                m_longestWaitUs = us;
        }
        lock.lock();
        m_done += jobs.size();
        // dropped is emitted only after the backlog is fully written, without the lock, so a slot
        // cannot deadlock on it.
        if (m_pending.empty() && m_dropped > 0 && outcome == Outcome::Stored) {
            const int n = m_dropped;
            m_dropped = 0;
            lock.unlock();
            emit dropped(n);
            lock.lock();
        }
        m_idle.notify_all();
    }
    m_idle.notify_all();
}

// A trigger planted in the file, before the run or during it, could drop or
// forge rows unseen: the schema is looked through whenever it changed.
void LogWriter::checkSchema() {
    const qint64 version = LogDefences::schemaVersion(m_db->Conexion);
    // A negative version is skipped. So is a version already checked, so the object list is read
    // only after the schema changes.
    if (version < 0 || version == m_schemaChecked)
        return;
    m_schemaChecked = version;
    QStringList fresh;
    for (const QString &object : LogDefences::foreignObjects(m_db->Conexion))
        if (!m_foreignTold.contains(object))
            fresh << object;
    if (fresh.isEmpty())
        return;
    m_foreignTold += fresh;
    emit foreignObjectsFound(fresh);
}

void LogWriter::interruptStep() {
    // m_stepMutex is separate from m_mutex, so finish can interrupt while it holds m_mutex; both
    // paths lock m_mutex first.
    std::lock_guard lock(m_stepMutex);
    if (m_stepping)
        sqlite3_interrupt(m_stepping);
}

void LogWriter::upgradeStep() {
    {
        std::lock_guard lock(m_stepMutex);
        m_stepping = m_db->Conexion;
    }
    {
        // A close that came before the step was marked is seen here; one
        // that comes after interrupts it.
        std::lock_guard lock(m_mutex);
        // A close already requested skips the step, with m_stepping cleared.
        if (m_stop || m_closing) {
            std::lock_guard step(m_stepMutex);
            m_stepping = nullptr;
            return;
        }
    }
    const bool stepped = m_upgrade.step(m_db->Conexion);
    {
        std::lock_guard lock(m_stepMutex);
        m_stepping = nullptr;
    }
    if (m_upgrade.failed()) {
        emit upgradeFailed(m_upgrade.error());
        return;
    }
    const int percent = m_upgrade.percent();
    if (percent != m_upgradeShown) {
        m_upgradeShown = percent;
        emit upgradeProgress(percent);
    }
    // No progress while the upgrade still runs means the step could not proceed; the loop waits up
    // to kRetry or until a job arrives.
    if (!stepped && m_upgrade.running()) {
        // Another connection holds the file: wait a little, or for work.
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, kRetry, [&] { return m_stop || !m_jobs.empty(); });
    }
}

void LogWriter::report(Outcome outcome, const QString &text) {
    emit attempted(outcome, text);
}

bool LogWriter::prepare() {
    // Each statement is prepared once per connection; on failure it stays null so a later call
    // tries again.
    if (!m_insertLectura && sqlite3_prepare_v2(m_db->Conexion, kInsertLectura, -1, &m_insertLectura,
                                               nullptr) != SQLITE_OK) {
        m_insertLectura = nullptr;
        return false;
    }
    if (!m_insertEscritura && sqlite3_prepare_v2(m_db->Conexion, kInsertEscritura, -1,
                                                 &m_insertEscritura, nullptr) != SQLITE_OK) {
        m_insertEscritura = nullptr;
        return false;
    }
    return true;
}

void LogWriter::finalize() {
    sqlite3_finalize(m_insertLectura);
    sqlite3_finalize(m_insertEscritura);
    m_insertLectura = m_insertEscritura = nullptr;
    m_preparedOn = nullptr;
}

bool LogWriter::write(const Row &row) {
    // The Periodos table is created if missing, and a statement is prepared and finalized for this
    // row alone.
    if (row.period) {
        // Rare: two statements made for the occasion.
        sqlite3_stmt *record = nullptr;
        bool ok =
            sqlite3_exec(m_db->Conexion, kPeriodTable, nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(m_db->Conexion, row.period == 'S' ? kPeriodStart : kPeriodEnd, -1,
                               &record, nullptr) == SQLITE_OK;
        if (ok) {
            // SQLITE_STATIC holds because row outlives the step.
            sqlite3_bind_text(record, 1, row.taken, 19, SQLITE_STATIC);
            ok = sqlite3_step(record) == SQLITE_DONE;
        }
        sqlite3_finalize(record);
        return ok;
    }
    sqlite3_stmt *st = row.command ? m_insertEscritura : m_insertLectura;
    if (!st && !prepare())
        return false;
    // The pointer is read again because prepare() may just have filled it.
    st = row.command ? m_insertEscritura : m_insertLectura;
    sqlite3_bind_text(st, 1, row.taken, 19, SQLITE_STATIC);
    if (row.command) {
        for (int n = 1; n <= 8; ++n)
            sqlite3_bind_text(st, 1 + n, bit(n == row.output), -1, SQLITE_STATIC);
    } else {
        // The bits come from the same registers as the words: a row never
        // pairs an input with a register of another moment.
        for (int n = 1; n <= 16; ++n) {
            // Bits 1..8 come from regs[0] bits 0..7, and bits 9..16 from regs[1] bits 0..7. With
            // regs[0] = 5, bit1 and bit3 are "Si" and bit2 is "-".
            const qint32 reg = n <= 8 ? row.regs[0] : row.regs[1];
            const int shift = n <= 8 ? n - 1 : n - 9;
            sqlite3_bind_text(st, 1 + n, bit((reg >> shift) & 1), -1, SQLITE_STATIC);
        }
        for (int i = 0; i < 6; ++i)
            sqlite3_bind_int64(st, 18 + i, row.regs[i]);
    }
    const int rc = sqlite3_step(st);
    // Resetting and clearing lets the same statement serve the next row.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE;
}

// Writes what is pending, oldest first; what fails stays for the next try.
void LogWriter::flush() {
    // Without statements nothing is written and every row stays pending.
    if (!prepare())
        return;
    for (;;) {
        std::vector<Row> batch;
        {
            std::lock_guard l(m_mutex);
            // Rows are copied, not removed, so a failed batch leaves m_pending untouched.
            for (size_t i = 0; i < m_pending.size() && batch.size() < size_t(kBatch); ++i)
                batch.push_back(m_pending[i]);
        }
        if (batch.empty())
            return;
        sqlite3 *db = m_db->Conexion;
        // A single row needs no explicit transaction.
        const bool many = batch.size() > 1;
        if (many && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        size_t written = 0;
        while (written < batch.size() && write(batch[written]))
            ++written;
        if (many) {
            if (written < batch.size() ||
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                // Any failure rolls back the whole batch; no row is removed, so the batch is
                // retried in order later.
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                return;
            }
        }
        {
            std::lock_guard l(m_mutex);
            // Only rows that were committed leave the front of the queue.
            for (size_t i = 0; i < written && !m_pending.empty(); ++i)
                m_pending.pop_front();
        }
        if (written < batch.size())
            return;
    }
}
