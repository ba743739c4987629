/*
 * Posts each row request as a job to a FetchWorker thread; the job fills a shared Reply and then
 * queues the replied signal back to this object's thread, where callers read the ReplyPtr they
 * kept.
 */
#include "reports/ReportRows.h"

#include "log/FetchWorker.h"

#include <QMetaObject>

// With no columns the set counts as closed, so post answers every request at once with a finished,
// empty reply.
ReportRows::ReportRows(const RowSource &source, bool open, QObject *parent)
    : QObject(parent), m_source(source), m_open(open && !source.columns.isEmpty()),
      m_worker(std::make_unique<FetchWorker>()) {}

ReportRows::~ReportRows() {
    // Jobs capture this, so the worker goes before any member or the QObject base is torn down.
    m_worker.reset();
}

ReportRows::ReplyPtr ReportRows::post(std::function<void(RowReader &, Reply &)> job) {
    auto reply = std::make_shared<Reply>();
    if (!m_open) {
        reply->done = true; // nothing to read
        return reply;
    }
    const RowSource source = m_source;
    m_lastJob = m_worker->post([this, source, reply, job = std::move(job)](RowReader &reader) {
        reply->run([&] {
            reader.setSource(source);
            job(reader, *reply);
        });
        // Queued only after run returns, so the reply is already filled when replied reaches this
        // object's thread.
        QMetaObject::invokeMethod(this, &ReportRows::replied, Qt::QueuedConnection);
    });
    return reply;
}

ReportRows::ReplyPtr ReportRows::count() {
    return post([](RowReader &reader, Reply &reply) { reply.count = reader.count(); });
}

ReportRows::ReplyPtr ReportRows::at(qint64 offset, int n) {
    return post(
        [offset, n](RowReader &reader, Reply &reply) { reply.rows = reader.at(offset, n); });
}

ReportRows::ReplyPtr ReportRows::after(const ResultRow &row, int n) {
    return post([row, n](RowReader &reader, Reply &reply) { reply.rows = reader.after(row, n); });
}

ReportRows::ReplyPtr ReportRows::before(const ResultRow &row, int n) {
    return post([row, n](RowReader &reader, Reply &reply) { reply.rows = reader.before(row, n); });
}

void ReportRows::cancelAll() {
    if (m_lastJob)
        m_worker->cancel(m_lastJob);
}
