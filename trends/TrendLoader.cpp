/*
 * Runs trend reductions and new-row checks on one low-priority thread that owns the worker and its
 * read-only connection. Every request raises a shared generation counter; the worker skips queued
 * requests and cancels a running reduction whose generation is no longer the latest, and deliver
 * drops any stale result again on the loader's side. Results and new-row notices travel back as
 * queued calls to the loader's thread.
 */
#include "trends/TrendLoader.h"

#include "log/ReadOnlyLog.h"

#include <QPointer>
#include <QThread>

// Lives on the loader's thread; owns the connection.
class TrendWorker : public QObject {
public:
    TrendWorker(const QString &path, std::shared_ptr<std::atomic<quint64>> latest)
        : m_path(path), m_latest(std::move(latest)) {}

    void reduce(quint64 generation, const TrendRequest &request, QPointer<TrendLoader> loader) {
        // A request superseded before it started is skipped without touching the database.
        if (generation != m_latest->load())
            return; // a newer request is already queued
        auto data = std::make_shared<TrendData>();
        if (!m_log.open(m_path)) {
            data->error =
                QStringLiteral("No se pudo abrir la base de datos: ") + m_log.errorString();
        } else {
            *data = TrendReducer::reduce(m_log, request,
                                         [&] { return generation != m_latest->load(); });
            // Rows stored up to here are in the picture.
            m_lastRowid = maxRowid();
        }
        // A reduction cut off by a newer request sends nothing; an open failure still goes back,
        // with its error text, so the window can show it.
        if (data->cancelled)
            return;
        // Queued onto the loader's thread, where deliver checks the generation once more.
        QMetaObject::invokeMethod(
            loader, [loader, generation, data] { loader->deliver(generation, data); },
            Qt::QueuedConnection);
    }

    // The largest rowid is compared with the one noted after the last reduction or check, so
    // newRows is emitted only for rows stored since; a failed open sends nothing.
    void check(QPointer<TrendLoader> loader) {
        if (!m_log.open(m_path))
            return;
        const qint64 last = maxRowid();
        if (last != m_lastRowid) {
            m_lastRowid = last;
            QMetaObject::invokeMethod(
                loader,
                [loader] {
                    if (loader)
                        emit loader->newRows();
                },
                Qt::QueuedConnection);
        }
    }

private:
    qint64 maxRowid() {
        Statement s(m_log, "SELECT max(rowid) FROM Lectura");
        // -1 stands for no result row.
        return s.step() ? s.integer64(0) : -1;
    }

    QString m_path;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    ReadOnlyLog m_log;
    qint64 m_lastRowid = -1;
};

TrendLoader::TrendLoader(const QString &databasePath, QObject *parent)
    : QObject(parent), m_thread(new QThread), m_latest(std::make_shared<std::atomic<quint64>>(0)) {
    // Registered so the shared pointer can be carried by queued signal connections.
    qRegisterMetaType<std::shared_ptr<const TrendData>>();
    m_thread->setObjectName(QStringLiteral("Tendencias"));
    // The worker has no parent, which moveToThread needs, and is deleted by hand in the destructor
    // once its thread has stopped.
    m_worker = new TrendWorker(databasePath, m_latest);
    m_worker->moveToThread(m_thread);
    m_thread->start(QThread::LowPriority);
}

TrendLoader::~TrendLoader() {
    // Raising the generation makes the running reduction's cancel check true; the thread is then
    // quit and joined before its worker is deleted.
    ++*m_latest; // calls off the reduction under way
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

void TrendLoader::request(const TrendRequest &request) {
    // The pre-increment gives this request a new generation, which at once makes any older
    // reduction a cancelled one.
    const quint64 generation = ++*m_latest;
    m_busy = true;
    QPointer<TrendLoader> self(this);
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, generation, request, self] {
            worker->reduce(generation, request, self);
        },
        Qt::QueuedConnection);
}

void TrendLoader::checkForNewRows() {
    QPointer<TrendLoader> self(this);
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, self] { worker->check(self); }, Qt::QueuedConnection);
}

// A result from an older request is dropped, and busy stays true until the newest one arrives.
void TrendLoader::deliver(quint64 generation, std::shared_ptr<const TrendData> data) {
    if (generation != m_latest->load())
        return;
    m_busy = false;
    emit loaded(std::move(data));
}
