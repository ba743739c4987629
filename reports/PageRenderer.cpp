/*
 * Paints one preview page at a time on its own thread and keeps only the newest request: jobs
 * posted for earlier requests find nothing pending, and a picture overtaken by a newer request is
 * dropped.
 */
#include "reports/PageRenderer.h"

#include <chrono>

PageRenderer::PageRenderer(const ReportLayout &layout)
    : m_layout(layout), m_thread(QStringLiteral("Vista preliminar")) {}

PageRenderer::~PageRenderer() {
    {
        const std::lock_guard lock(m_mutex);
        m_pending.reset(); // the thread ends without painting what is still asked
    }
    // Only a request starts the thread, and only a job makes the painter, so with no request there
    // is nothing to release.
    if (m_requested > 0)
        m_thread.post([this] { m_painter.reset(); }); // its fonts go with their thread
}

void PageRenderer::request(const ReportPage &page, double dpi) {
    {
        const std::lock_guard lock(m_mutex);
        ++m_requested;
        m_pending = page;
        m_dpi = dpi;
        m_taken = false;
    }
    m_thread.post([this] { paintLatest(); });
}

bool PageRenderer::busy() const {
    const std::lock_guard lock(m_mutex);
    return !m_taken;
}

bool PageRenderer::waitFor(int ms) {
    std::unique_lock lock(m_mutex);
    return m_painted.wait_for(lock, std::chrono::milliseconds(ms),
                              [this] { return m_done == m_requested; });
}

QImage PageRenderer::take() {
    const std::lock_guard lock(m_mutex);
    // Empty when the picture was taken already or the newest request is not painted yet.
    if (m_taken || m_done != m_requested)
        return {};
    m_taken = true;
    return std::move(m_picture);
}

void PageRenderer::paintLatest() {
    std::optional<ReportPage> page;
    double dpi = 0;
    quint64 number = 0;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_pending)
            return; // painted by an earlier job
        page = std::move(m_pending);
        m_pending.reset();
        dpi = m_dpi;
        // Example: requests 1 to 3 arrive before the first job runs; that job paints the third
        // with number 3, the other two jobs return, and m_done reaches 3.
        number = m_requested;
    }
    if (!m_painter)
        m_painter.emplace(m_layout); // made here: its fonts are this thread's alone
    QImage picture = m_painter->render(*page, dpi);
    {
        const std::lock_guard lock(m_mutex);
        if (number != m_requested)
            return; // overtaken while painted
        m_picture = std::move(picture);
        m_done = number;
    }
    m_painted.notify_all();
    emit ready();
}
