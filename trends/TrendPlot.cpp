/*
 * Draws the trend plot: one lane per visible analog value stacked above a strip of sixteen input
 * rows, with a time axis below, hatching where nothing was stored and a message box over the
 * lanes. All drawing goes through paintPlot, which also backs image and render; on screen its
 * output is cached in a pixmap that invalidate marks stale, and each paint adds only the cursor
 * line and the drag rectangle on top. Wheel, keys, left-drag zoom and right or middle-drag pan all
 * pass through changeView, which bounds the span and emits viewChanged, and mouse moves emit
 * cursorMoved with the readout at the pointer's time.
 */
#include "trends/TrendPlot.h"

#include "trends/TrendTime.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Pixel margins around the plotting area: kLeft for value labels, kAxis under it for time labels,
// kGap between lanes and above the strip.
constexpr double kLeft = 74;
constexpr double kRight = 14;
constexpr double kTop = 8;
constexpr double kAxis = 34;
constexpr double kGap = 8;
// A view spans at least 10 seconds and at most 60 years of 365 days.
constexpr qint64 kShortestView = 10;
constexpr qint64 kLongestView = qint64(60) * 365 * 86400;

const QColor kInputOn(46, 125, 50);
const QColor kAlarmOn(211, 47, 47);
const QColor kGrid(224, 224, 224);

QString dateText(qint64 t) {
    return TrendTime::toDateTime(t).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

TrendPlot::TrendPlot(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Grafico"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(480, 360);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QColor TrendPlot::seriesColour(int k) {
    static const QColor colours[] = {QColor(31, 119, 180), QColor(217, 115, 13),
                                     QColor(44, 160, 44), QColor(148, 103, 189)};
    // k & 3 wraps any index onto the four colours.
    return colours[k & 3];
}

void TrendPlot::setData(std::shared_ptr<const TrendData> data) {
    m_data = std::move(data);
    invalidate();
}

// A view shorter than 10 s is widened to the right; setView never emits, unlike changeView.
void TrendPlot::setView(qint64 from, qint64 to) {
    if (to - from < kShortestView)
        to = from + kShortestView;
    // An unchanged view keeps the cached pixmap.
    if (from == m_from && to == m_to)
        return;
    m_from = from;
    m_to = to;
    invalidate();
}

void TrendPlot::setSeries(const std::array<TrendSeries, 4> &series, QChar decimalPoint) {
    m_series = series;
    m_decimalPoint = decimalPoint;
    invalidate();
}

void TrendPlot::setSeriesVisible(int k, bool on) {
    m_visible[size_t(k)] = on;
    invalidate();
}

void TrendPlot::setNotice(const QString &text) {
    if (text == m_notice)
        return;
    m_notice = text;
    invalidate();
}

void TrendPlot::resetValueZoom() {
    m_valueZoom = {};
    invalidate();
}

void TrendPlot::invalidate() {
    m_dirty = true;
    update();
}

int TrendPlot::columns() const {
    // The plotting area's width in whole pixels, never below 1: how many pixel columns a reduction
    // can fill.
    return std::max(1, int(layout(size()).area.width()));
}

TrendPlot::Layout TrendPlot::layout(const QSize &size) const {
    Layout l;
    const double w = size.width(), h = size.height();
    // Input rows take a fortieth of the height, kept between 9 and 14 px, and the sixteen of them
    // sit at the bottom of the area. Example: height 600 gives 558 / 40 = 13.95 px rows and a
    // 223.2 px strip.
    l.rowHeight = std::clamp((h - kTop - kAxis) / 40.0, 9.0, 14.0);
    const double stripHeight = 16 * l.rowHeight;
    l.area =
        QRectF(kLeft, kTop, std::max(1.0, w - kLeft - kRight), std::max(1.0, h - kTop - kAxis));
    l.strip = QRectF(l.area.left(), l.area.bottom() - stripHeight, l.area.width(), stripHeight);
    int shown = 0;
    for (bool v : m_visible)
        shown += v ? 1 : 0;
    const double lanesHeight = l.strip.top() - kGap - l.area.top();
    // Visible lanes share the space above the strip equally after the gaps between them; hidden
    // lanes are not assigned, and with none visible the height is 0.
    const double laneHeight = shown ? (lanesHeight - kGap * (shown - 1)) / shown : 0;
    double y = l.area.top();
    for (int k = 0; k < 4; ++k) {
        if (!m_visible[size_t(k)])
            continue;
        l.lanes[size_t(k)] = QRectF(l.area.left(), y, l.area.width(), laneHeight);
        y += laneHeight + kGap;
    }
    return l;
}

std::pair<double, double> TrendPlot::laneRange(int k) const {
    // A value zoom set by dragging inside a lane wins over the automatic range.
    if (m_valueZoom[size_t(k)])
        return *m_valueZoom[size_t(k)];
    std::optional<std::pair<double, double>> r;
    if (m_data)
        r = TrendGeometry::valueRange(*m_data, k, m_series[size_t(k)], m_from, m_to);
    if (!r)
        return {0.0, 1.0};
    double lo = r->first, hi = r->second;
    // The range is padded 8% each side; a flat series gets 10% of its value, at least 1. Example:
    // 20..30 gives 19.2..30.8, a constant 50 gives 45..55, and no value at all gives 0..1.
    const double pad = hi > lo ? (hi - lo) * 0.08 : std::max(1.0, std::abs(hi) * 0.1);
    return {lo - pad, hi + pad};
}

QString TrendPlot::dataMessage() const {
    if (!m_data)
        return QString();
    if (!m_data->error.isEmpty())
        return m_data->error;
    // With no entry but a row before the range, the message names the time the held values come
    // from.
    if (m_data->empty() && !m_data->before)
        return QStringLiteral("No hay registros en el rango elegido");
    if (m_data->empty())
        return QStringLiteral("No hay registros en el rango elegido: se mantienen los valores "
                              "del ") +
               dateText(m_data->before->t);
    return QString();
}

void TrendPlot::render(QPainter &painter, const QSize &size) const {
    paintPlot(painter, size);
}

QImage TrendPlot::image(const QSize &size) const {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paintPlot(p, size);
    return image;
}

void TrendPlot::paintPlot(QPainter &p, const QSize &size) const {
    // save and restore leave the caller's painter as it was, which matters when render draws into
    // someone else's device.
    p.save();
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    p.setRenderHint(QPainter::Antialiasing, false);
    const Layout l = layout(size);
    // Every x position comes from this axis, mapping m_from..m_to onto the area's left and width.
    const TimeAxis axis{m_from, m_to, l.area.left(), l.area.width()};

    // Time grid and labels.
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    const auto ticks = TrendGeometry::timeTicks(axis, 110);
    for (const auto &tick : ticks) {
        p.setPen(kGrid);
        p.drawLine(QPointF(tick.pos, l.area.top()), QPointF(tick.pos, l.area.bottom()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(tick.pos, l.area.bottom()), QPointF(tick.pos, l.area.bottom() + 4));
        // A label near either edge is moved in whole rather than cut.
        QRectF box(tick.pos - 60, l.area.bottom() + 4, 120, kAxis - 4);
        if (box.right() > size.width())
            box.moveRight(size.width());
        if (box.left() < 0)
            box.moveLeft(0);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, tick.label);
    }

    // The order is kept: lanes and strip first, then gaps hatched over both, then the message on
    // top.
    for (int k = 0; k < 4; ++k)
        if (m_visible[size_t(k)])
            paintLane(p, l, k, axis);
    paintStrip(p, l, axis);
    paintGaps(p, l, axis);

    // What the data says, then the window's notice, over the lanes.
    QString message = dataMessage();
    // The window's notice comes first and the data's message on the next line.
    if (!m_notice.isEmpty())
        message = message.isEmpty() ? m_notice : m_notice + u'\n' + message;
    if (!message.isEmpty()) {
        QFont big = font();
        big.setPixelSize(15);
        big.setBold(true);
        p.setFont(big);
        // The message is centred over the lanes only, in a box at least 40 px tall, on a nearly
        // opaque white backing.
        const QRectF box(l.area.left(), l.area.top(), l.area.width(),
                         std::max(40.0, l.strip.top() - l.area.top()));
        QRectF text = p.boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, message);
        text.adjust(-12, -8, 12, 8);
        p.fillRect(text, QColor(255, 255, 255, 230));
        p.setPen(QColor(90, 90, 90));
        p.drawRect(text);
        p.setPen(Qt::black);
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, message);
    }
    p.restore();
}

void TrendPlot::paintLane(QPainter &p, const Layout &l, int k, const TimeAxis &axis) const {
    const QRectF lane = l.lanes[size_t(k)];
    // A lane under 4 px tall is not drawn at all.
    if (lane.height() < 4)
        return;
    const auto [lo, hi] = laneRange(k);
    // Maps a value to y inside the lane, lo at the bottom edge and hi at the top.
    auto y = [&, lo = lo, hi = hi](double v) {
        return lane.bottom() - (v - lo) * lane.height() / (hi - lo);
    };
    const TrendSeries &series = m_series[size_t(k)];
    const QColor colour = seriesColour(k);

    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    // One value tick per 30 px of lane height, between 2 and 8.
    const int tickCount = std::clamp(int(lane.height() / 30), 2, 8);
    const QList<double> ticks = TrendGeometry::valueTicks(lo, hi, tickCount);
    // The panel's decimals, or more where the ticks lie closer than they show.
    const QStringList labels = TrendGeometry::valueTickLabels(
        ticks, series.decimals >= 0 && series.decimals <= 2 ? series.decimals : 2, m_decimalPoint);
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const double py = y(ticks[i]);
        p.setPen(kGrid);
        p.drawLine(QPointF(lane.left(), py), QPointF(lane.right(), py));
        p.setPen(Qt::black);
        p.drawLine(QPointF(lane.left() - 4, py), QPointF(lane.left(), py));
        p.drawText(QRectF(0, py - 8, lane.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                   labels.value(i));
    }

    p.save();
    // The clip is widened by a pixel so the offset copies of a line along the lane's edge still
    // show.
    p.setClipRect(lane.adjusted(0, -1, 1, 1));
    // A series with b == 0 draws no line, only its label with the note that it has no scale.
    if (m_data && series.b != 0) {
        // Steps are level and upright lines. A wide pen would be stroked as
        // one outline per polyline, which over thousands of envelope strokes
        // costs seconds; one-pixel lines go straight to the raster, and three
        // of them, a pixel apart, make the two-pixel line the eye needs.
        // On paper the pixel is a hairline and three of them read as a
        // double line: there one real two-pixel pen draws each step once.
        const bool paper = p.device() && p.device()->devType() == QInternal::Printer;
        p.setPen(paper ? QPen(colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)
                       : QPen(colour, 0));
        const std::initializer_list<QPointF> screenOffsets = {QPointF(0, 0), QPointF(1, 0),
                                                              QPointF(0, 1)};
        const std::initializer_list<QPointF> paperOffsets = {QPointF(0, 0)};
        for (const QPolygonF &line : TrendGeometry::steps(*m_data, k, series, axis)) {
            QPolygonF mapped;
            mapped.reserve(line.size());
            // Rounding to whole pixels keeps the three offset copies exactly one pixel apart, so
            // they join into one two-pixel line.
            for (const QPointF &pt : line)
                mapped.append(QPointF(std::round(pt.x()), std::round(y(pt.y()))));
            for (const QPointF offset : paper ? paperOffsets : screenOffsets) {
                // A polyline of a single point, a value held over no width, is drawn as a point.
                if (mapped.size() == 1)
                    p.drawPoint(mapped.first() + offset);
                else
                    p.drawPolyline(mapped.translated(offset));
            }
        }
    }
    p.restore();

    p.setPen(QColor(120, 120, 120));
    p.setBrush(Qt::NoBrush);
    p.drawRect(lane);
    QFont bold = font();
    bold.setPixelSize(12);
    bold.setBold(true);
    p.setFont(bold);
    QString label = series.label(k + 1);
    if (series.b == 0)
        label += QStringLiteral("  (B = 0: sin escala)");
    // The label gets a translucent white backing so it reads over the grid and the line.
    const QRectF labelBox = p.boundingRect(lane.adjusted(6, 3, -6, -3), Qt::AlignLeft, label);
    p.fillRect(labelBox.adjusted(-3, -1, 3, 1), QColor(255, 255, 255, 210));
    p.setPen(colour.darker(120));
    p.drawText(labelBox, Qt::AlignLeft, label);
}

void TrendPlot::paintStrip(QPainter &p, const Layout &l, const TimeAxis &axis) const {
    QFont small = font();
    // The row font is never taller than a row.
    small.setPixelSize(std::min(11, int(l.rowHeight)));
    p.setFont(small);
    for (int n = 1; n <= 16; ++n) {
        const QRectF row(l.strip.left(), l.strip.top() + (n - 1) * l.rowHeight, l.strip.width(),
                         l.rowHeight);
        if (n % 2 == 0)
            p.fillRect(row, QColor(246, 246, 246));
        // Input 16 uses the alarm red for its name and its bands.
        p.setPen(n == 16 ? kAlarmOn : Qt::black);
        p.drawText(QRectF(0, row.top(), row.left() - 6, row.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("E%1").arg(n));
        if (!m_data)
            continue;
        const QColor on = n == 16 ? kAlarmOn : kInputOn;
        const QRectF band = row.adjusted(0, 1.5, 0, -1.5);
        for (const auto &b : TrendGeometry::bands(*m_data, n, axis)) {
            const double x0 = std::max(b.x0, row.left());
            // Every band is at least one pixel wide and cut to the row.
            const double x1 = std::min(std::max(b.x1, b.x0 + 1), row.right());
            if (x1 <= x0)
                continue;
            p.fillRect(QRectF(x0, band.top(), x1 - x0, band.height()),
                       b.partial ? on.lighter(150) : on);
        }
    }
    p.setPen(QColor(120, 120, 120));
    p.setBrush(Qt::NoBrush);
    p.drawRect(l.strip);
}

// Time when nothing was being stored: hatched over the lanes and the
// strip, so that no value is read across it.
void TrendPlot::paintGaps(QPainter &p, const Layout &l, const TimeAxis &axis) const {
    if (!m_data)
        return;
    QFont small = font();
    small.setPixelSize(11);
    small.setBold(true);
    p.setFont(small);
    for (const TrendData::Gap &g : m_data->gaps) {
        const double x0 = std::max(axis.x(double(g.from)), l.area.left());
        // A gap is drawn at least 2 px wide so even a short one stays visible, and is cut to the
        // area.
        const double x1 = std::min(std::max(axis.x(double(g.to)), x0 + 2), l.area.right());
        if (x1 <= x0)
            continue;
        const QRectF band(x0, l.area.top(), x1 - x0, l.strip.bottom() - l.area.top());
        p.fillRect(band, QColor(235, 235, 235));
        p.fillRect(band, QBrush(QColor(160, 160, 160), Qt::BDiagPattern));
        p.setPen(QColor(110, 110, 110));
        p.drawLine(QPointF(x0, band.top()), QPointF(x0, band.bottom()));
        p.drawLine(QPointF(x1, band.top()), QPointF(x1, band.bottom()));
        const QString label = QStringLiteral("sin registro");
        // The label appears only when the band is wider than the text plus 8 px, over an 80 px
        // backing centred on it.
        if (band.width() > QFontMetricsF(small).horizontalAdvance(label) + 8) {
            const QRectF box(x0, band.top() + 2, band.width(), 16);
            p.fillRect(QRectF(box.center().x() - 40, box.top(), 80, box.height()),
                       QColor(235, 235, 235));
            p.drawText(box, Qt::AlignHCenter | Qt::AlignTop, label);
        }
    }
}

// Builds the cursor text for time t: the date, then each visible value, then the inputs that are
// on.
QString TrendPlot::readout(qint64 t) const {
    QString text = dateText(t);
    if (!m_data)
        return text;
    // Inside a gap only the date and the notice are given, no values.
    if (m_data->gapAt(t))
        return text + QStringLiteral("   Sin registro: no se estaban guardando datos");
    const TrendEntry *e = m_data->at(t);
    // span is the time one pixel column covers; within it a reduced entry of several rows shows
    // its low-to-high spread and counts inputs on in any of its rows. Example: 3600 s over 600
    // columns gives 6 s, so 4 s after such an entry's start reads the spread.
    const double span = double(m_data->to - m_data->from) / std::max(1, m_data->columns);
    const bool inColumn = e && !m_data->exact && e->rows > 1 && double(t - e->t) < span;
    for (int k = 0; k < 4; ++k) {
        if (!m_visible[size_t(k)])
            continue;
        const TrendSeries &s = m_series[size_t(k)];
        QString value = QStringLiteral("--");
        // Past holdUntil nothing holds: values read -- and no input is listed.
        if (e && t <= m_data->holdUntil) {
            if (const auto v = s.value(e->last[size_t(k)]))
                value = s.text(*v, m_decimalPoint);
            const auto lo = s.value(e->min[size_t(k)]), hi = s.value(e->max[size_t(k)]);
            if (inColumn && lo && hi && *lo != *hi)
                value = s.text(std::min(*lo, *hi), m_decimalPoint) + QStringLiteral(" a ") +
                        s.text(std::max(*lo, *hi), m_decimalPoint);
        }
        text += QStringLiteral("   Valor %1: %2").arg(k + 1).arg(value);
        if (!s.unit.isEmpty())
            text += u' ' + s.unit;
    }
    QStringList on;
    if (e && t <= m_data->holdUntil)
        for (int n = 1; n <= 16; ++n)
            if (e->inputOn(n) || (inColumn && (e->anyOn >> (n - 1) & 1)))
                on << QString::number(n);
    text += QStringLiteral("   Entradas activas: ") +
            (on.isEmpty() ? QStringLiteral("ninguna") : on.join(QStringLiteral(", ")));
    return text;
}

void TrendPlot::paintEvent(QPaintEvent *) {
    const qreal dpr = devicePixelRatioF();
    // The cache is redrawn when marked dirty or when the size or device pixel ratio changed; it is
    // kept in device pixels and painted at logical size.
    if (m_dirty || m_cache.size() != size() * dpr) {
        m_cache = QPixmap(size() * dpr);
        m_cache.setDevicePixelRatio(dpr);
        QPainter cp(&m_cache);
        paintPlot(cp, size());
        m_dirty = false;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, m_cache);
    const Layout l = layout(size());
    // The dashed cursor line shows only while the pointer is inside the plotting area.
    if (m_cursor && l.area.contains(*m_cursor)) {
        p.setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
        p.drawLine(QPointF(m_cursor->x(), l.area.top()), QPointF(m_cursor->x(), l.area.bottom()));
    }
    if (m_dragStart && m_cursor) {
        const QRectF band = QRectF(*m_dragStart, *m_cursor).normalized().intersected(l.area);
        p.fillRect(band, QColor(30, 100, 200, 40));
        p.setPen(QColor(30, 100, 200));
        p.drawRect(band);
    }
}

void TrendPlot::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A new size changes the layout, so the cache must be redrawn.
    invalidate();
}

void TrendPlot::changeView(qint64 from, qint64 to) {
    // A span outside 10 s..60 years is clamped around the old midpoint. Example: 0..4 has mid 2
    // and becomes -3..7.
    const qint64 span = std::clamp(to - from, kShortestView, kLongestView);
    if (to - from != span) {
        const qint64 mid = from + (to - from) / 2;
        from = mid - span / 2;
        to = from + span;
    }
    setView(from, to);
    // Emits the view as setView left it, so listeners see the final bounds.
    emit viewChanged(m_from, m_to);
}

void TrendPlot::zoomAround(double x, double factor) {
    const Layout l = layout(size());
    const TimeAxis axis{m_from, m_to, l.area.left(), l.area.width()};
    // The time under x stays put while both ends move toward it by factor, below 1 to zoom in.
    // Example: view 0..1000, x at t = 200, factor 0.8 gives 40..840.
    const double t = axis.t(std::clamp(x, l.area.left(), l.area.right()));
    const double from = t - (t - double(m_from)) * factor;
    const double to = t + (double(m_to) - t) * factor;
    changeView(qint64(std::llround(from)), qint64(std::llround(to)));
}

void TrendPlot::wheelEvent(QWheelEvent *event) {
    // A notch is 120 units of angleDelta; a purely horizontal scroll is ignored so the parent may
    // take it.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        // With Shift each notch pans a tenth of the span, scrolling up toward earlier times;
        // otherwise each notch up zooms in by 0.8.
        const qint64 shift = qint64(double(m_to - m_from) * 0.1 * -notches);
        changeView(m_from + shift, m_to + shift);
    } else {
        zoomAround(event->position().x(), std::pow(0.8, notches));
    }
    event->accept();
}

void TrendPlot::mousePressEvent(QMouseEvent *event) {
    const Layout l = layout(size());
    // Presses outside the plotting area start neither a zoom nor a pan.
    if (!l.area.contains(event->position()))
        return;
    if (event->button() == Qt::LeftButton)
        m_dragStart = event->position();
    else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
        m_panLast = event->position();
}

void TrendPlot::mouseMoveEvent(QMouseEvent *event) {
    m_cursor = event->position();
    const Layout l = layout(size());
    if (m_panLast) {
        const double dx = event->position().x() - m_panLast->x();
        m_panLast = event->position();
        // The drag in pixels becomes seconds at the current scale; moving right shows earlier
        // times.
        const qint64 shift = qint64(std::llround(-dx * double(m_to - m_from) / l.area.width()));
        if (shift != 0)
            changeView(m_from + shift, m_to + shift);
    }
    if (l.area.contains(*m_cursor)) {
        const TimeAxis axis{m_from, m_to, l.area.left(), l.area.width()};
        emit cursorMoved(readout(qint64(std::llround(axis.t(m_cursor->x())))));
    } else {
        emit cursorMoved(QString());
    }
    update();
}

void TrendPlot::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_dragStart) {
        const Layout l = layout(size());
        const QRectF band =
            QRectF(*m_dragStart, event->position()).normalized().intersected(l.area);
        m_dragStart.reset();
        // A drag narrower than 5 px is not a zoom and only clears the rectangle.
        if (band.width() >= 5) {
            // A rectangle inside one lane zooms its values as well.
            for (int k = 0; k < 4; ++k) {
                const QRectF lane = l.lanes[size_t(k)];
                // The value zoom applies only when the rectangle lies wholly inside a visible lane
                // and is at least 5 px tall; its bottom and top, read with the lane's current
                // range, become lo and hi.
                if (m_visible[size_t(k)] && band.height() >= 5 && lane.contains(band)) {
                    const auto [lo, hi] = laneRange(k);
                    auto value = [&, lo = lo, hi = hi](double py) {
                        return lo + (lane.bottom() - py) * (hi - lo) / lane.height();
                    };
                    m_valueZoom[size_t(k)] =
                        std::make_pair(value(band.bottom()), value(band.top()));
                }
            }
            // The time zoom uses the rectangle's left and right on the view before it changes.
            const TimeAxis axis{m_from, m_to, l.area.left(), l.area.width()};
            changeView(qint64(std::llround(axis.t(band.left()))),
                       qint64(std::llround(axis.t(band.right()))));
        }
        update();
    }
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
        m_panLast.reset();
}

void TrendPlot::mouseDoubleClickEvent(QMouseEvent *) {
    // A double click clears the value zooms only; the time view stays.
    resetValueZoom();
}

void TrendPlot::leaveEvent(QEvent *) {
    // Leaving the widget hides the cursor line and empties the readout.
    m_cursor.reset();
    emit cursorMoved(QString());
    update();
}

void TrendPlot::keyPressEvent(QKeyEvent *event) {
    // Arrow keys move a tenth of the span; + and - zoom by 0.8 and 1.25 around the widget's
    // middle, which zoomAround clamps into the area, so one undoes the other.
    const qint64 step = (m_to - m_from) / 10;
    switch (event->key()) {
    case Qt::Key_Left:
        changeView(m_from - step, m_to - step);
        break;
    case Qt::Key_Right:
        changeView(m_from + step, m_to + step);
        break;
    case Qt::Key_Plus:
        zoomAround(width() / 2.0, 0.8);
        break;
    case Qt::Key_Minus:
        zoomAround(width() / 2.0, 1.25);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
