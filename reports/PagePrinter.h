#pragma once

#include "reports/JobThread.h"
#include "reports/ReportPainter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPainter>
#include <atomic>
#include <memory>
#include <optional>

class QPrinter;
namespace SafeWrite {
class Replacement;
}

// Lays the pages of one report onto a printer or a PDF file on a thread of
// its own (Qt paints on a printer from any one thread at a time), so that
// the window thread only hands it the pages and keeps its events going.
// From open() until the job has ended the printer is the thread's.
//
// A PDF file is written under a temporary name beside the chosen one and
// takes that name only when whole: a report called off, killed or stopped by
// a full disk leaves nothing under it.
class PagePrinter : public QObject {
    Q_OBJECT
public:
    PagePrinter(const ReportLayout &layout, QPrinter &printer);
    // Calls off a job that has not ended and waits for the thread.
    ~PagePrinter() override;

    void open();
    // The next page, in order.
    void add(const ReportPage &page);
    // Every page is in: the output is closed.
    void finish();
    // Called off: what was laid out is dropped.
    void cancel();

    qint64 printed() const { return m_printed; }
    // Added but not yet laid out.
    qint64 waiting() const { return m_added - m_printed; }
    bool hasEnded() const { return m_ended; }
    // Once ended: the failure for the operator, empty when none.
    QString failure() const { return m_ended ? m_failure : QString(); }

signals:
    // Pages were laid out, or the job ended.
    void advanced();

private:
    // On the thread.
    void openOutput();
    void paintPage(const ReportPage &page);
    void closeOutput();
    void fail(const QString &text);
    QString pdfFailure() const;
    void end();
    void tell(bool always);

    const ReportLayout m_layout;
    QPrinter &m_printer;
    qint64 m_added = 0;
    bool m_opened = false;
    bool m_closing = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_printed{0};
    std::atomic<bool> m_ended{false};

    // The thread's own.
    std::optional<ReportPainter> m_pages;
    QPainter m_painter;
    QString m_pdfName;
    std::unique_ptr<SafeWrite::Replacement> m_pdf;
    QString m_failure;
    QElapsedTimer m_told;

    JobThread m_thread; // last: ends before the members its jobs use
};
