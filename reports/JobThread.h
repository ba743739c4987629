#pragma once

#include <QThread>
#include <functional>

// A thread of its own that runs jobs one after the other, in the order they
// were posted: the painting of a report's pages, which would otherwise hold
// up the window thread and with it the station's timers. It runs at a lower
// priority than the window thread, so that on a busy machine a timer that
// falls due takes a core from it at once. The thread starts with the first
// job; the destructor lets the posted jobs run out and waits.
class JobThread {
public:
    explicit JobThread(const QString &name);
    ~JobThread();
    JobThread(const JobThread &) = delete;
    JobThread &operator=(const JobThread &) = delete;

    void post(std::function<void()> job);

private:
    QThread m_thread;
    QObject *m_context = nullptr; // lives in m_thread
};
