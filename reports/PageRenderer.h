#pragma once

#include "reports/JobThread.h"
#include "reports/ReportPainter.h"

#include <QImage>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <optional>

// Paints the preview's page as a picture on a thread of its own: a sheet
// at screen resolution costs the window thread several milliseconds. Only
// the latest request counts; one that a newer request overtakes before it
// begins is never painted.
class PageRenderer : public QObject {
    Q_OBJECT
public:
    explicit PageRenderer(const ReportLayout &layout);
    ~PageRenderer() override;

    // The whole sheet at `dpi` dots per inch.
    void request(const ReportPage &page, double dpi);
    // A requested picture has not been taken yet.
    bool busy() const;
    // Waits up to ms for the latest requested picture; true when it is there.
    bool waitFor(int ms);
    // The latest requested picture once painted, else a null picture.
    QImage take();

signals:
    // The latest requested picture is there to take.
    void ready();

private:
    void paintLatest(); // on the thread

    const ReportLayout m_layout;
    mutable std::mutex m_mutex;
    std::condition_variable m_painted;
    quint64 m_requested = 0;             // requests made
    quint64 m_done = 0;                  // the request m_picture answers
    std::optional<ReportPage> m_pending; // not begun
    double m_dpi = 0;
    QImage m_picture;
    bool m_taken = true;

    std::optional<ReportPainter> m_painter; // the thread's own
    JobThread m_thread;                     // last: ends before the members its jobs use
};
