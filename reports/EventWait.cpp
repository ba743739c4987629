/*
 * A wake sets a flag, so a later wait skips the loop.
 */
#include "reports/EventWait.h"

void EventWait::wake() {
    m_woken = true;
    m_loop.quit();
}

void EventWait::wait() {
    if (!m_woken)
        m_loop.exec();
    m_woken = false;
}
