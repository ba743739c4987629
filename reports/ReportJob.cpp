#include "reports/ReportJob.h"

#include "common/AppError.h"
#include "reports/EventWait.h"
#include "reports/PageFeed.h"
#include "reports/PagePrinter.h"
#include "reports/ReportRows.h"

#include <QPrinter>
#include <QProgressDialog>
#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
constexpr int kPagesPerBlock = 50; // rows fetched at a time, in pages
// Pages handed to the painting thread ahead of it: enough that it never
// waits for the window, few enough to hold little memory.
constexpr int kPagesAhead = 2 * kPagesPerBlock;

// The PDF engine grows a buffer for every page and frees it at the next;
// glibc hands such memory back to the system at once and faults it in again
// for the following page, which doubles the time per page. While a report
// is laid out the memory stays in the heap; it goes back at the end.
class KeepHeap {
public:
    KeepHeap() {
#ifdef __GLIBC__
        mallopt(M_MMAP_THRESHOLD, kKeep);
        mallopt(M_TRIM_THRESHOLD, kKeep);
#endif
    }
    ~KeepHeap() {
#ifdef __GLIBC__
        mallopt(M_TRIM_THRESHOLD, kDefault);
        mallopt(M_MMAP_THRESHOLD, kDefault);
        malloc_trim(0);
#endif
    }

private:
    static constexpr int kKeep = 64 << 20;
    static constexpr int kDefault = 128 << 10; // glibc's own starting values
};
} // namespace

ReportJob::ReportJob(const ReportLayout &layout, ReportRows &rows, const QString &printDate)
    : m_layout(layout), m_rows(rows), m_printDate(printDate) {}

void ReportJob::configure(QPrinter &printer, const ReportLayout &layout) {
    printer.setPageLayout(layout.pageLayout());
    printer.setFullPage(false);
    printer.setDocName(layout.title);
    printer.setCopyCount(1);
    printer.setDuplex(QPrinter::DuplexNone);
}

// One progress window while the rows are counted, another while the pages
// are laid out; none while the operator is asked about the page count, so
// that the question stands alone and the job starts only once it is
// answered.
ReportJob::Outcome ReportJob::print(QPrinter &printer, QWidget *progressParent, qint64 fromPage,
                                    qint64 toPage, const Confirm &confirm) {
    m_printed = 0;
    const std::optional<qint64> pages = countPages(progressParent);
    if (!pages)
        return Outcome::Cancelled;
    const PageRange range = pageRange(*pages, fromPage, toPage);
    if (confirm && !confirm(range.last - range.first + 1))
        return Outcome::Cancelled;
    const KeepHeap keep;
    const std::unique_ptr<QProgressDialog> progress =
        progressWindow(QStringLiteral("Imprimiendo \"%1\"...").arg(m_layout.title),
                       range.last - range.first + 1, progressParent);
    return layOut(printer, *progress, range);
}

std::unique_ptr<QProgressDialog> ReportJob::progressWindow(const QString &text, qint64 pages,
                                                           QWidget *parent) const {
    auto window = std::make_unique<QProgressDialog>(text, QStringLiteral("Cancelar"), 0,
                                                    int(std::min<qint64>(pages, INT_MAX)), parent);
    window->setWindowTitle(m_layout.title);
    window->setWindowModality(Qt::WindowModal);
    window->setMinimumDuration(1000);
    window->setAutoReset(false);
    window->setAutoClose(false);
    window->setValue(0);
    return window;
}

std::optional<qint64> ReportJob::countPages(QWidget *progressParent) {
    const std::unique_ptr<QProgressDialog> counting =
        progressWindow(QStringLiteral("Preparando el reporte..."), 0, progressParent);
    EventWait wait;
    wait.wakeOn(&m_rows, &ReportRows::replied);
    wait.wakeOn(counting.get(), &QProgressDialog::canceled);
    const ReportRows::ReplyPtr counted = m_rows.count();
    while (!counted->isDone()) {
        if (counting->wasCanceled()) {
            m_rows.cancelAll();
            return std::nullopt;
        }
        wait.wait();
    }
    if (!counted->error.isEmpty())
        throw AppError(counted->error);
    return m_layout.pageCount(counted->count);
}

ReportJob::PageRange ReportJob::pageRange(qint64 pages, qint64 fromPage, qint64 toPage) {
    const qint64 first = std::clamp<qint64>(fromPage, 1, pages);
    const qint64 last = toPage <= 0 ? pages : std::clamp<qint64>(toPage, first, pages);
    return {first, last};
}

// The window thread reads the rows ahead and hands the pages over; the
// painting thread lays them out. Between the two it sleeps in the window's
// events until rows come, pages are done or the operator calls it off.
ReportJob::Outcome ReportJob::layOut(QPrinter &printer, QProgressDialog &progress,
                                     const PageRange &range) {
    ReportPage blank;
    blank.printDate = m_printDate;
    blank.columns = m_rows.columns();
    const int perPage = m_layout.rowsPerPage();
    PageFeed feed(m_rows, perPage, perPage * kPagesPerBlock, range.first, range.last, blank);
    PagePrinter pages(m_layout, printer);
    EventWait wait;
    wait.wakeOn(&m_rows, &ReportRows::replied);
    wait.wakeOn(&pages, &PagePrinter::advanced);
    wait.wakeOn(&progress, &QProgressDialog::canceled);

    pages.open();
    bool stopped = false;
    QString readFailure;
    while (!pages.hasEnded()) {
        if (!stopped) {
            readFailure = feed.readAhead();
            while (feed.hasPage() && pages.waiting() < kPagesAhead)
                pages.add(feed.next());
            if (feed.atEnd())
                pages.finish();
            if (!readFailure.isEmpty() || progress.wasCanceled()) {
                stopped = true;
                m_rows.cancelAll();
                pages.cancel();
            }
        }
        progress.setValue(int(std::min<qint64>(pages.printed(), INT_MAX)));
        wait.wait();
    }
    m_printed = pages.printed();
    if (!readFailure.isEmpty())
        throw AppError(readFailure);
    if (!pages.failure().isEmpty()) {
        m_rows.cancelAll();
        throw AppError(pages.failure());
    }
    return stopped ? Outcome::Cancelled : Outcome::Done;
}
