/*
 * The window thread posts the open, each page and the close to a JobThread in that order, and the
 * thread runs openOutput, paintPage and closeOutput one after another. Any failure or cancel goes
 * through fail() and end(), which mark the job ended and emit advanced(). m_cancel, m_printed and
 * m_ended are atomics, as both threads touch them.
 */
#include "reports/PagePrinter.h"

#include "common/PdfCheck.h"
#include "common/SafeWrite.h"

#include <QPrinter>

namespace {
// The window hears of the pages at most this often, to move its progress bar
// and hand over more pages.
constexpr int kTellEveryMs = 50;
constexpr int kTellEveryPages = 25;
} // namespace

PagePrinter::PagePrinter(const ReportLayout &layout, QPrinter &printer)
    : m_layout(layout), m_printer(printer), m_thread(QStringLiteral("Reporte")) {}

PagePrinter::~PagePrinter() {
    // cancel() posts the close, which drops the job; the JobThread member, destroyed first, then
    // waits for it.
    if (m_opened)
        cancel();
}

void PagePrinter::open() {
    m_opened = true;
    m_thread.post([this] { openOutput(); });
}

void PagePrinter::add(const ReportPage &page) {
    ++m_added;
    m_thread.post([this, page] { paintPage(page); });
}

void PagePrinter::finish() {
    // A second finish, or a cancel after finish, posts nothing more.
    if (m_closing)
        return;
    m_closing = true;
    m_thread.post([this] { closeOutput(); });
}

void PagePrinter::cancel() {
    m_cancel = true;
    finish();
}

void PagePrinter::openOutput() {
    m_told.start();
    // Made here: its fonts are this thread's alone.
    m_pages.emplace(m_layout);
    if (m_printer.outputFormat() == QPrinter::PdfFormat)
        m_pdfName = m_printer.outputFileName();
    if (!m_pdfName.isEmpty()) {
        SafeWrite::removeLeftovers(m_pdfName);
        m_pdf = std::make_unique<SafeWrite::Replacement>(m_pdfName);
        if (!m_pdf->open())
            return fail(m_pdf->errorText());
        // The printer writes to the temporary file until end() restores the chosen name.
        m_printer.setOutputFileName(m_pdf->temporaryPath());
    }
    if (!m_painter.begin(&m_printer)) {
        if (m_pdf)
            return fail(pdfFailure());
        fail(QStringLiteral("No se pudo iniciar la impresion en %1").arg(m_printer.printerName()));
    }
}

void PagePrinter::paintPage(const ReportPage &page) {
    if (m_ended || m_cancel)
        return;
    // A new page is opened only between pages: the first goes on the page that begin() opened.
    if (m_printed > 0 && !m_printer.newPage()) {
        if (m_pdf)
            return fail(pdfFailure());
        return fail(QStringLiteral("La impresora rechazo una pagina"));
    }
    m_pages->paint(m_painter, page);
    ++m_printed;
    tell(false);
}

void PagePrinter::closeOutput() {
    if (m_ended)
        return;
    // A cancelled job ends with no failure text.
    if (m_cancel)
        return fail({});
    m_painter.end();
    if (m_pdf) {
        if (!PdfCheck::isWhole(m_pdf->temporaryPath()))
            return fail(pdfFailure());
        if (!m_pdf->commit())
            return fail(m_pdf->errorText());
    }
    end();
}

// Called off or failed: the job is dropped and a PDF file under way removed.
void PagePrinter::fail(const QString &text) {
    m_failure = text;
    // Active only when begin() succeeded; abort drops the print run.
    if (m_painter.isActive()) {
        m_printer.abort();
        m_painter.end();
    }
    m_pdf.reset();
    end();
}

QString PagePrinter::pdfFailure() const {
    return SafeWrite::failureText(m_pdfName, SafeWrite::likelyCause(m_pdf->temporaryPath()));
}

void PagePrinter::end() {
    if (!m_pdfName.isEmpty())
        m_printer.setOutputFileName(m_pdfName);
    m_pages.reset();
    // Set after m_failure is written, so once failure() on the window thread sees the end, it also
    // sees the text.
    m_ended = true;
    tell(true);
}

void PagePrinter::tell(bool always) {
    // Example: pages 25 and 50 are told at once; any other page is told only when 50 ms have
    // passed since the last tell.
    if (always || m_printed % kTellEveryPages == 0 || m_told.elapsed() >= kTellEveryMs) {
        m_told.restart();
        emit advanced();
    }
}
