#pragma once

#include <QString>

// Whether a PDF file was written to its end: it ends with "%%EOF" and its
// "startxref" points at its cross-reference table. A file cut short, or one
// that lost a block on the way to the disk, fails.
namespace PdfCheck {
bool isWhole(const QString &path);
}
