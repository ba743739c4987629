/*
 * Paints one layout's bands on whatever device a QPainter draws on, turning millimetres into
 * device pixels at the device's own resolution. The constructor gives each item an index into a
 * list of shared fonts; measure refreshes the scale and the font ascents when the resolution
 * changes; paint stacks the bands down the printable area, and render wraps it to picture the
 * whole sheet. Between calls it keeps the pen colour and font last set, centred text widths per
 * font, and the column index of the last page's columns.
 */
#include "reports/ReportPainter.h"

#include "common/ViewerFonts.h"

#include <QLocale>
#include <QPageSize>
#include <QPaintDevice>
#include <QPainter>

namespace {
constexpr double kRuleMm = 0.2;
} // namespace

// Prepared from the member copy, not the argument, because each Band keeps a pointer to its
// ReportBand.
ReportPainter::ReportPainter(const ReportLayout &layout) : m_layout(layout) {
    m_pageHeader = prepare(m_layout.pageHeader);
    m_columnHeader = prepare(m_layout.columnHeader);
    m_detail = prepare(m_layout.detail);
    m_pageFooter = prepare(m_layout.pageFooter);
}

// Elements of the same font share one face.
ReportPainter::Band ReportPainter::prepare(const ReportBand &band) {
    Band b{&band, {}};
    for (const ReportItem &item : band.items) {
        QFont f = ViewerFonts::arial(item.points, item.bold);
        f.setItalic(item.italic);
        f.setUnderline(item.underline);
        int face = -1;
        for (int i = 0; i < m_faces.size() && face < 0; ++i)
            if (m_faces[i].font == f)
                face = i;
        if (face < 0) {
            face = int(m_faces.size());
            m_faces.append(Face{f, 0, {}});
        }
        b.faces.append(face);
    }
    return b;
}

// Fonts in points are measured on the device itself, whose resolution also
// gives the millimetre.
void ReportPainter::measure(QPainter &painter) {
    // Worked: a 600 dpi printer gives 600 / 25.4 = 23.62 pixels per millimetre.
    const double scale = painter.device()->logicalDpiY() / 25.4;
    // The same resolution keeps the ascents and widths; a new one clears the widths, which were
    // measured at the old size.
    if (scale == m_scale)
        return;
    m_scale = scale;
    for (Face &face : m_faces) {
        face.ascent = QFontMetricsF(face.font, painter.device()).ascent();
        face.widths.clear();
    }
}

QString ReportPainter::printDate(const QDateTime &when) {
    // Day and month of two digits, a four-digit year, and no time zone: the
    // locale's own short and long formats give "10/12/26 15:19:19 UTC".
    return QLocale().toString(when, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString ReportPainter::columnText(const ResultRow *row, const QString &name,
                                  const ReportPage &page) {
    if (!row)
        return {};
    // The name index is rebuilt only when the page's column list changes; its keys are lower-cased
    // so names match whatever their case.
    if (page.columns != m_columns) {
        m_columns = page.columns;
        m_columnIndex.clear();
        for (int i = 0; i < m_columns.size(); ++i)
            m_columnIndex.insert(m_columns[i].toLower(), i);
    }
    const int i = m_columnIndex.value(name.toLower(), -1);
    // An unknown column or a short row yields empty text, which paintBand then leaves unpainted.
    return i >= 0 && i < row->values.size() ? row->values[i].toString() : QString();
}

void ReportPainter::paintBand(QPainter &painter, const Band &band, double top,
                              const ReportPage &page, const ResultRow *row) {
    const QList<ReportItem> &items = band.band->items;
    for (int i = 0; i < items.size(); ++i) {
        const ReportItem &item = items[i];
        // The pen's width scales with the device, and the pen also colours the text; paint clears
        // m_colour so that each page's first item sets it again.
        if (item.colour != m_colour) {
            m_colour = item.colour;
            QPen pen(item.colour);
            pen.setWidthF(kRuleMm * m_scale);
            painter.setPen(pen);
        }
        if (item.kind == ReportItem::Rule) {
            const double y = (top + item.top) * m_scale;
            painter.drawLine(QPointF(item.left * m_scale, y), QPointF(item.right * m_scale, y));
            continue;
        }
        QString words;
        switch (item.kind) {
        case ReportItem::Text:
            words = item.text;
            break;
        case ReportItem::Column:
            words = columnText(row, item.text, page);
            break;
        case ReportItem::PrintDate:
            words = page.printDate;
            break;
        case ReportItem::PageNumber:
            words = QString::number(page.number);
            break;
        case ReportItem::Rule:
            break;
        }
        if (words.isEmpty())
            continue;
        Face &face = m_faces[band.faces[i]];
        if (band.faces[i] != m_face) {
            m_face = band.faces[i];
            painter.setFont(face.font);
        }
        double left = item.left * m_scale;
        if (item.width > 0) {
            // Centred in its box; the few texts of a report are measured once.
            auto width = face.widths.constFind(words);
            if (width == face.widths.cend())
                width = face.widths.insert(words, painter.fontMetrics().horizontalAdvance(words));
            // Worked: a 2.1 mm box at 23.62 px/mm is 49.6 px wide, so a 30 px label moves right by
            // 9.8 px.
            left += (item.width * m_scale - *width) / 2;
        }
        // drawText takes the baseline, so the font's ascent is added to put the top of the text at
        // item.top.
        painter.drawText(QPointF(left, (top + item.top) * m_scale + face.ascent), words);
    }
}

void ReportPainter::paint(QPainter &painter, const ReportPage &page) {
    measure(painter);
    painter.save();
    m_face = -1;
    m_colour = QColor();
    double top = 0;
    paintBand(painter, m_pageHeader, top, page, nullptr);
    top += m_layout.pageHeader.height;
    paintBand(painter, m_columnHeader, top, page, nullptr);
    top += m_layout.columnHeader.height;
    // A page without rows still shows one detail band: its rule and fixed texts, with the empty
    // column values skipped.
    if (page.rows.isEmpty()) {
        paintBand(painter, m_detail, top, page, nullptr);
    } else {
        for (const ResultRow &row : page.rows) {
            paintBand(painter, m_detail, top, page, &row);
            top += m_layout.detail.height;
        }
    }
    // The footer sits at the foot of the printable area whatever the row count: 190 - 10.6 = 179.4
    // mm in landscape.
    paintBand(painter, m_pageFooter, m_layout.printableHeight() - m_layout.pageFooter.height, page,
              nullptr);
    painter.restore();
}

QImage ReportPainter::render(const ReportPage &page, double dpi) {
    const QSizeF sheet = m_layout.pageLayout().fullRect(QPageLayout::Millimeter).size();
    const double perMm = dpi / 25.4;
    // Worked: portrait at 96 dpi is 210 × 3.78 ≈ 794 by 297 × 3.78 ≈ 1123 pixels.
    QImage image(QSize(qRound(sheet.width() * perMm), qRound(sheet.height() * perMm)),
                 QImage::Format_RGB32);
    // The picture records dpi as its resolution, which measure reads back for the scale.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Moves the origin inside the margins, where paint expects it.
    painter.translate(ReportLayout::kMarginMm * perMm, ReportLayout::kMarginMm * perMm);
    paint(painter, page);
    return image;
}
