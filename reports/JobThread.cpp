#include "reports/JobThread.h"

#include <QMetaObject>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
// Linux gives each thread a nice value of its own; Qt's thread priorities
// change nothing under the ordinary scheduling policy.
void lowerPriority() {
#ifdef Q_OS_LINUX
    constexpr int kNice = 10;
    setpriority(PRIO_PROCESS, id_t(gettid()), kNice);
#endif
}
} // namespace

JobThread::JobThread(const QString &name) {
    m_thread.setObjectName(name);
}

JobThread::~JobThread() {
    if (!m_context)
        return;
    // The thread ends after the jobs posted before.
    post([this] { m_thread.quit(); });
    m_thread.wait();
    delete m_context;
}

void JobThread::post(std::function<void()> job) {
    if (!m_context) {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QMetaObject::invokeMethod(m_context, &lowerPriority, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(m_context, std::move(job), Qt::QueuedConnection);
}
