/*
 * Decides where a report goes: the default installed printer, or, once the operator agrees, a PDF
 * file at a path they choose. Two function-local statics hold optional replacements for the
 * printer lookup and the file dialog; when set they are used instead, so tests run without
 * printers or dialogs. printerOrPdf runs the steps in order, and pdfFile sets up a QPrinter for
 * PDF output in the report's layout.
 */
#include "reports/ReportOutput.h"

#include "common/MessageBoxes.h"
#include "reports/ReportJob.h"
#include "reports/ReportLayout.h"

#include <QDir>
#include <QFileDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

namespace ReportOutput {
namespace {

// Created empty on first use; while it stays empty the installed printers are listed.
PrinterProvider &provider() {
    static PrinterProvider p;
    return p;
}

PdfPathChooser &chooser() {
    static PdfPathChooser c;
    return c;
}

QString askForPdfPath(QWidget *parent, const QString &suggested) {
    QFileDialog dialog(parent, QStringLiteral("Guardar reporte como PDF"), suggested,
                       QStringLiteral("Documentos PDF (*.pdf)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(suggested);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Guardar en:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nombre del archivo:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Guardar"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

void setPrinterProvider(PrinterProvider p) {
    provider() = std::move(p);
}

void setPdfPathChooser(PdfPathChooser c) {
    chooser() = std::move(c);
}

QString noPrinterQuestion() {
    return QStringLiteral("No hay ninguna impresora instalada en este equipo.\n"
                          "¿Desea guardar el reporte como archivo PDF?");
}

std::unique_ptr<QPrinter> defaultPrinter() {
    // A set provider's result is returned as it is, null included, with no fallback to the
    // installed printers.
    if (provider())
        return provider()();
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (printers.isEmpty())
        return nullptr;
    // Printers may be installed with none of them the default; the first one listed is used then.
    QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        info = printers.first();
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

std::unique_ptr<QPrinter> pdfFile(const QString &path, const ReportLayout &layout) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    ReportJob::configure(*printer, layout);
    return printer;
}

std::unique_ptr<QPrinter> printerOrPdf(QWidget *parent, const ReportLayout &layout,
                                       QString *pdfPath) {
    if (std::unique_ptr<QPrinter> printer = defaultPrinter()) {
        ReportJob::configure(*printer, layout);
        return printer;
    }
    if (MessageBoxes::show(parent, MessageBoxes::Kind::Confirm, noPrinterQuestion(),
                           MessageBoxes::Buttons::YesNo) != MessageBoxes::Answer::Yes)
        return nullptr;
    // Falls back to the home folder when the system names no Documents folder or it does not
    // exist.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    const QString suggested = folder + u'/' + layout.title + QStringLiteral(".pdf");
    QString path = chooser() ? chooser()(parent, suggested) : askForPdfPath(parent, suggested);
    if (path.isEmpty())
        return nullptr;
    // Case-insensitive: "reporte" becomes "reporte.pdf", while "Reporte.PDF" stays as it is.
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    if (pdfPath)
        *pdfPath = path;
    return pdfFile(path, layout);
}

} // namespace ReportOutput
