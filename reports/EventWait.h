#pragma once

#include <QEventLoop>
#include <QObject>

// Lets the window's events run until something a report waits for has
// happened (rows read, pages laid out, the cancel button): the window
// thread sleeps meanwhile instead of looking again every few milliseconds,
// and a wake that came while the events ran elsewhere (a modal progress
// window runs them too) is not lost.
class EventWait : public QObject {
public:
    template <typename Sender, typename Signal> void wakeOn(const Sender *sender, Signal signal) {
        connect(sender, signal, this, &EventWait::wake);
    }
    void wake();
    // Returns at once when woken since the last wait.
    void wait();

private:
    QEventLoop m_loop;
    bool m_woken = false;
};
