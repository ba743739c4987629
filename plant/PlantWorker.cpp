/*
 * Runs the plant link on a detached thread. A Runner owns the mosquitto client and reconnects with
 * a doubling back-off. On each loop pass it publishes the newest live image, forwards log rows
 * past the last acknowledged rowid as QoS 1 messages, and saves the acknowledged marks. The window
 * side and the thread share one Shared block under its mutex: the window side sets stopping and
 * the live payload, and the thread writes status and finished. The mosquitto callbacks run inside
 * mosquitto_loop on the same thread, so Runner's own members are touched by one thread only.
 */
#include "plant/PlantWorker.h"

#include "plant/AckedRows.h"
#include "plant/LogRowSource.h"
#include "plant/MqttClient.h"
#include "plant/PlantPayloads.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mosquitto.h>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Holds the state that both threads touch, read and written only under mutex. liveSeq grows on
// each setLive, so the runner can tell a new image from one it already published, even when the
// bytes are equal.
struct PlantWorker::Shared {
    Options options;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool finished = false;
    std::condition_variable done;
    QByteArray live;
    quint64 liveSeq = 0;
    Status status;
};

namespace {

using Table = LogRowSource::Table;

class Runner {
public:
    // m_o refers into the Shared block, which m_shared keeps alive for the Runner's whole life.
    // The acknowledged marks are loaded before anything is sent. m_sent starts at those marks, so
    // the first read picks up after the last row the broker confirmed.
    explicit Runner(std::shared_ptr<PlantWorker::Shared> shared)
        : m_shared(std::move(shared)), m_o(m_shared->options), m_rows(m_o.databasePath),
          m_acked(AckedRows::pathFor(m_o.databasePath)) {
        const QString station = m_o.settings.station();
        m_estado = PlantPayloads::topic(m_o.settings.Prefijo, station, "estado");
        m_vivo = PlantPayloads::topic(m_o.settings.Prefijo, station, "vivo");
        m_topic[0] = PlantPayloads::topic(m_o.settings.Prefijo, station, "lectura");
        m_topic[1] = PlantPayloads::topic(m_o.settings.Prefijo, station, "comando");
        m_clientId = "korvane-" + station.toUtf8();
        m_retryMs = m_o.firstRetryMs;
        m_acked.load();
        m_sent = {m_acked.lectura, m_acked.escritura};
        publishStatus();
    }

    void run() {
        while (!stopping()) {
            if (!m_mosq) {
                const auto now = Clock::now();
                // With no client, the thread waits for the next attempt. The wait is capped at 500
                // ms and ends early when stop notifies wake, so a stop during a long back-off is
                // seen promptly.
                if (now < m_nextAttempt) {
                    std::unique_lock lock(m_shared->mutex);
                    m_shared->wake.wait_until(lock,
                                              std::min(m_nextAttempt, now + milliseconds(500)),
                                              [this] { return m_shared->stopping; });
                    continue;
                }
                connect();
                continue;
            }
            // While any message awaits acknowledgement, the loop timeout drops from 50 ms to 2 ms,
            // so acknowledgements and further rows move quickly.
            const bool busy = m_connected && m_inflight.size() > 0;
            const int rc = mosquitto_loop(m_mosq, busy ? 2 : 50, 1);
            // The callbacks have just run inside mosquitto_loop. A refused or failed publication
            // sets m_dropReason, and that reason takes precedence over the loop's return code.
            if (!m_dropReason.isEmpty()) {
                down(m_dropReason);
                continue;
            }
            // When the broker refused the CONNACK, connected stored a refusal text, and that text
            // is reported instead of the generic error for rc.
            if (rc != MOSQ_ERR_SUCCESS) {
                down(m_refusal.isEmpty() ? MqttClient::errorText(rc, m_o.settings) : m_refusal);
                continue;
            }
            // Until the CONNACK arrives, only the answer timeout is checked. With the default
            // answerTimeoutMs of 10000, the link goes down 10 s after connect started.
            if (!m_connected) {
                if (Clock::now() - m_connectStart > milliseconds(m_o.answerTimeoutMs))
                    down(QStringLiteral("El servidor %1:%2 no responde")
                             .arg(m_o.settings.Servidor)
                             .arg(m_o.settings.port()));
                continue;
            }
            // Rows are forwarded only while connected, and the live image goes first so the
            // retained state is not queued behind a long backlog of rows.
            publishLive();
            forward(Table::Lectura);
            forward(Table::Escritura);
            // While running, the marks are saved at most once every 250 ms. down and leave save
            // them at once.
            saveAcked(false);
        }
        leave();
    }

private:
    bool stopping() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->stopping;
    }

    // An outage is counted on each change into Down from another state, so failed attempts while
    // already Down count once. Going straight from the first Connecting state to Down counts as
    // well.
    void publishStatus(PlantWorker::State state, const QString &reason) {
        std::lock_guard lock(m_shared->mutex);
        PlantWorker::Status &s = m_shared->status;
        if (state == PlantWorker::State::Down && s.state != PlantWorker::State::Down)
            ++s.outages;
        s.state = state;
        s.reason = reason;
        s.ackedLectura = m_acked.lectura;
        s.ackedEscritura = m_acked.escritura;
        s.published = m_published;
    }
    // Republishes the current state and reason with fresh counters, at construction and after each
    // save of the marks.
    void publishStatus() {
        PlantWorker::State state;
        QString reason;
        {
            std::lock_guard lock(m_shared->mutex);
            state = m_shared->status.state;
            reason = m_shared->status.reason;
        }
        publishStatus(state, reason);
    }

    // Clears all per-connection state before a new client is made, so nothing pending or in flight
    // from an earlier connection survives.
    void connect() {
        m_connected = false;
        m_refusal.clear();
        m_dropReason.clear();
        m_inflight.clear();
        m_pending[0].clear();
        m_pending[1].clear();
        m_caughtUp = {false, false};
        // A log file made afresh starts its rowids again: its rows are new.
        for (Table t : {Table::Lectura, Table::Escritura}) {
            const qint64 last = m_rows.lastRowid(t);
            qint64 &acked = ackedOf(t);
            // last is negative when the table has no rows or cannot be read, and that leaves the
            // mark alone. For example, a mark of 900 with a fresh log whose last rowid is 12
            // resets the mark to 0, so rows 1 to 12 are sent.
            if (last >= 0 && last < acked)
                acked = 0;
        }
        m_rows.close(); // a file replaced meanwhile is opened afresh
        // Sending restarts from the acknowledged marks, so rows that were sent but never
        // acknowledged on the previous connection go out again.
        m_sent = {m_acked.lectura, m_acked.escritura};

        // m_mqtt311 chooses the protocol version, and connected flips it after a protocol refusal.
        // The estado topic and the offline payload are handed over with the client id, so the
        // broker can announce a lost connection.
        MqttClient::Client c = MqttClient::make(m_o.settings, m_clientId, m_mqtt311, m_estado,
                                                PlantPayloads::offline(), this);
        if (!c.handle) {
            down(c.error);
            return;
        }
        m_mosq = c.handle;
        // The library's own in-flight limit matches the window that forward keeps across both
        // tables together.
        mosquitto_max_inflight_messages_set(m_mosq, unsigned(m_o.window));
        mosquitto_connect_v5_callback_set(m_mosq, &Runner::onConnect);
        mosquitto_publish_v5_callback_set(m_mosq, &Runner::onPublish);
        mosquitto_disconnect_v5_callback_set(m_mosq, &Runner::onDisconnect);
        // The answer timeout in run counts from this moment.
        m_connectStart = Clock::now();
        const QByteArray host = m_o.settings.Servidor.toUtf8();
        const int rc = mosquitto_connect(m_mosq, host.constData(), m_o.settings.port(),
                                         MqttClient::kKeepAliveSeconds);
        // A failed connect call takes the link down at once, which also schedules the next
        // attempt.
        if (rc != MOSQ_ERR_SUCCESS)
            down(MqttClient::errorText(rc, m_o.settings));
    }

    // Destroys the client and forgets what was in flight. m_sent falls back to the marks, so
    // unacknowledged rows are sent again next time. The delay before the next attempt doubles up
    // to lastRetryMs: with the defaults it runs 1000, 2000, 4000 and so on, up to 60000 ms.
    void down(const QString &reason) {
        if (m_mosq) {
            mosquitto_destroy(m_mosq);
            m_mosq = nullptr;
        }
        m_connected = false;
        m_inflight.clear();
        m_inflightRows[0].clear();
        m_inflightRows[1].clear();
        m_sent = {m_acked.lectura, m_acked.escritura};
        saveAcked(true);
        publishStatus(PlantWorker::State::Down, reason);
        m_nextAttempt = Clock::now() + milliseconds(m_retryMs);
        m_retryMs = std::min(m_retryMs * 2, m_o.lastRetryMs);
    }

    static void onConnect(mosquitto *, void *obj, int rc, int, const mosquitto_property *) {
        static_cast<Runner *>(obj)->connected(rc);
    }
    // A nonzero rc is a CONNACK refusal. Its text is kept for run to report, and m_connected stays
    // false, so a loop error or the answer timeout then takes the link down.
    void connected(int rc) {
        if (rc != 0) {
            if (MqttClient::refusedProtocol(rc))
                m_mqtt311 = !m_mqtt311;
            m_refusal = MqttClient::refusalText(rc);
            return;
        }
        m_connected = true;
        // A successful connection resets the back-off to firstRetryMs.
        m_retryMs = m_o.firstRetryMs;
        const QByteArray online = PlantPayloads::online(m_o.version);
        // The online state is retained at QoS 1 so that late subscribers still see it. Its message
        // id is not put into m_inflight.
        mosquitto_publish_v5(m_mosq, nullptr, m_estado.constData(), int(online.size()),
                             online.constData(), 1, true, nullptr);
        m_liveSent = 0; // the retained image is brought up to date at once
        publishStatus(PlantWorker::State::Online, {});
    }

    static void onPublish(mosquitto *, void *obj, int mid, int reason, const mosquitto_property *) {
        static_cast<Runner *>(obj)->acknowledged(mid, reason);
    }
    // Ids that were never put into m_inflight, such as the online message's, are ignored.
    void acknowledged(int mid, int reason) {
        const auto it = m_inflight.find(mid);
        if (it == m_inflight.end())
            return;
        const auto [t, rowid] = it->second;
        m_inflight.erase(it);
        // Reason codes of 0x80 and above are MQTT 5 failures. m_dropReason makes run take the link
        // down on its next pass.
        if (reason >= 0x80) {
            // The broker refused the row: it is sent again after a reconnection.
            m_dropReason = QStringLiteral("El servidor rechazo una publicacion (%1)")
                               .arg(QString::fromUtf8(mosquitto_reason_string(reason)));
            return;
        }
        // For example, with rows 5, 6 and 7 in flight, acknowledging 6 leaves {5, 7}, so the mark
        // becomes 4. Once all three are acknowledged, the mark becomes m_sent, the last row handed
        // over.
        std::set<qint64> &rows = m_inflightRows[index(t)];
        rows.erase(rowid);
        // Only a run of acknowledged rows moves the mark: an older row still
        // in flight holds it back.
        ackedOf(t) = rows.empty() ? m_sent[index(t)] : *rows.begin() - 1;
    }

    // Only clears m_connected. After that, a failing loop or the answer timeout, counted from the
    // connection start, takes the link down.
    static void onDisconnect(mosquitto *, void *obj, int, const mosquitto_property *) {
        static_cast<Runner *>(obj)->m_connected = false;
    }

    static int index(Table t) { return t == Table::Lectura ? 0 : 1; }
    qint64 &ackedOf(Table t) { return t == Table::Lectura ? m_acked.lectura : m_acked.escritura; }

    // Copies the payload under the lock and publishes outside it, so setLive never waits on the
    // network.
    void publishLive() {
        QByteArray payload;
        {
            std::lock_guard lock(m_shared->mutex);
            // Nothing new is sent when the sequence was already published or no image was ever
            // set. After a reconnection m_liveSent is 0, so a set image goes out again, at QoS 0
            // and retained.
            if (m_shared->liveSeq == m_liveSent || m_shared->live.isEmpty())
                return;
            payload = m_shared->live;
            m_liveSent = m_shared->liveSeq;
        }
        mosquitto_publish_v5(m_mosq, nullptr, m_vivo.constData(), int(payload.size()),
                             payload.constData(), 0, true, nullptr);
    }

    // Fills the shared in-flight window from table t. Rows after m_sent are read in batches into
    // m_pending and published one per turn. This goes on until the window is full, the connection
    // drops, or the table is caught up.
    void forward(Table t) {
        const int i = index(t);
        while (m_connected && int(m_inflight.size()) < m_o.window) {
            if (m_pending[i].empty()) {
                const auto now = Clock::now();
                // Once a read returned fewer rows than asked for, the table is read again only
                // after rowPollMs, or after 1000 ms when the read failed.
                if (m_caughtUp[i] && now < m_nextLook[i])
                    return;
                // A batch is at most 256 rows and never larger than the free part of the window.
                // For example, with 480 of 500 messages in flight, 20 rows are read.
                const int limit = std::min(256, m_o.window - int(m_inflight.size()));
                std::vector<LogRowSource::Row> rows;
                if (!m_rows.rowsAfter(t, m_sent[i], limit, rows)) {
                    // No log yet, or it is busy: look again later.
                    m_caughtUp[i] = true;
                    m_nextLook[i] = now + milliseconds(1000);
                    return;
                }
                m_caughtUp[i] = int(rows.size()) < limit;
                m_nextLook[i] = now + milliseconds(m_o.rowPollMs);
                if (rows.empty())
                    return;
                m_pending[i] = std::move(rows);
                m_next[i] = 0;
            }
            const LogRowSource::Row &row = m_pending[i][m_next[i]];
            int mid = 0;
            // QoS 1 and not retained. mid is filled with the id that the acknowledgement will
            // carry.
            const int rc =
                mosquitto_publish_v5(m_mosq, &mid, m_topic[i].constData(), int(row.payload.size()),
                                     row.payload.constData(), 1, false, nullptr);
            // A publish error is passed through m_dropReason, so run takes the link down on its
            // next pass.
            if (rc != MOSQ_ERR_SUCCESS) {
                m_dropReason = MqttClient::errorText(rc, m_o.settings);
                return;
            }
            m_inflight[mid] = {t, row.rowid};
            m_inflightRows[i].insert(row.rowid);
            // m_sent moves forward when a row is handed over, not when it is acknowledged. The
            // mark follows later, in acknowledged.
            m_sent[i] = row.rowid;
            ++m_published;
            if (++m_next[i] >= m_pending[i].size())
                m_pending[i].clear();
        }
    }

    // With now set, the marks are saved at once. Otherwise they are saved at most once every 250
    // ms. Each save also refreshes the shared status counters.
    void saveAcked(bool now) {
        const auto t = Clock::now();
        if (!now && t - m_lastSave < milliseconds(250))
            return;
        m_lastSave = t;
        m_acked.save();
        publishStatus();
    }

    // Going away on purpose: the retained state says so, since the broker
    // keeps the will for lost connections only.
    void leave() {
        if (m_mosq && m_connected) {
            const QByteArray offline = PlantPayloads::offline();
            int mid = 0;
            m_offlineMid = -1;
            if (mosquitto_publish_v5(m_mosq, &mid, m_estado.constData(), int(offline.size()),
                                     offline.constData(), 1, true, nullptr) == MOSQ_ERR_SUCCESS) {
                const auto until = Clock::now() + milliseconds(500);
                // Waits up to 500 ms while row messages are still unacknowledged, so their
                // acknowledgements can move the marks before the disconnect.
                while (Clock::now() < until && m_connected && !m_inflight.empty() &&
                       mosquitto_loop(m_mosq, 20, 1) == MOSQ_ERR_SUCCESS) {
                }
                // The message itself is not tracked; give it one more turn.
                mosquitto_loop(m_mosq, 20, 1);
            }
            // The disconnect gets one loop turn to go out before the client is destroyed.
            mosquitto_disconnect(m_mosq);
            mosquitto_loop(m_mosq, 20, 1);
        }
        if (m_mosq)
            mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
        // The marks are saved last, after any final acknowledgements have arrived.
        m_acked.save();
    }

    std::shared_ptr<PlantWorker::Shared> m_shared;
    const PlantWorker::Options &m_o;
    LogRowSource m_rows;
    AckedRows m_acked;
    QByteArray m_estado, m_vivo, m_clientId;
    std::array<QByteArray, 2> m_topic;

    mosquitto *m_mosq = nullptr;
    bool m_connected = false;
    bool m_mqtt311 = false;
    QString m_refusal;
    QString m_dropReason;
    Clock::time_point m_connectStart;
    Clock::time_point m_nextAttempt;
    Clock::time_point m_lastSave;
    int m_retryMs = 1000;
    int m_offlineMid = -1;

    std::unordered_map<int, std::pair<Table, qint64>> m_inflight; // by message id
    std::array<std::set<qint64>, 2> m_inflightRows;
    std::array<qint64, 2> m_sent{};
    std::array<std::vector<LogRowSource::Row>, 2> m_pending;
    std::array<size_t, 2> m_next{};
    std::array<bool, 2> m_caughtUp{};
    std::array<Clock::time_point, 2> m_nextLook;
    quint64 m_liveSent = 0;
    qint64 m_published = 0;
};

} // namespace

// The previous worker is told to stop without waiting. The new thread, not the caller, waits up to
// 3 s for the previous one's finished flag, so the window thread does not block here. The lambda
// holds both Shared blocks, so they outlive the PlantWorker objects.
PlantWorker::PlantWorker(Options options, PlantWorker *previous)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->options = std::move(options);
    std::shared_ptr<Shared> before;
    if (previous) {
        previous->stop(0);
        before = previous->m_shared;
    }
    std::thread([shared = m_shared, before] {
        if (before) {
            std::unique_lock lock(before->mutex);
            before->done.wait_for(lock, milliseconds(3000), [&] { return before->finished; });
        }
        {
            // The Runner is destroyed at the end of this scope, before finished is set. A
            // successor that waits on finished therefore starts only after this Runner's members
            // are gone.
            Runner runner(shared);
            runner.run();
        }
        std::lock_guard lock(shared->mutex);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
}

PlantWorker::~PlantWorker() {
    stop(0);
}

// Sets stopping and wakes any back-off wait. With a waitMs of 0 it returns at once; otherwise it
// waits until finished is set or the time runs out. The thread checks stopping at the top of its
// loop, so a mosquitto_loop already running completes its timeout first.
void PlantWorker::stop(int waitMs) {
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopping = true;
    m_shared->wake.notify_all();
    if (waitMs > 0)
        m_shared->done.wait_for(lock, milliseconds(waitMs), [this] { return m_shared->finished; });
}

// Every call bumps liveSeq, even when the payload is equal to the last one, so the runner
// publishes it again.
void PlantWorker::setLive(const QByteArray &payload) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->live = payload;
    ++m_shared->liveSeq;
}

PlantWorker::Status PlantWorker::status() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->status;
}
