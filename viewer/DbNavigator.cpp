/*
 * Draws the navigator buttons and keeps them in step with a ResultSet. Each of the five tool
 * buttons sends its Button value to click, which emits used and then tells the set to move or
 * refresh inside guarded. updateButtons runs again on every set signal that can change its
 * position, size, open state or busy state. It enables each button from isOpen, bof and eof.
 */
#include "viewer/DbNavigator.h"

#include "common/Guard.h"
#include "log/ResultSet.h"

#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

// The classic navigator glyphs: triangles with a bar at the ends, and a
// circular arrow for refresh.
QIcon glyph(DbNavigator::Button b) {
    // Each icon is painted in black on a transparent 16 by 16 pixmap; triangle fills a triangle 5
    // pixels wide starting at x, pointing left or right.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    auto triangle = [&](bool left, double x) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 5, 3);
            path.lineTo(x, 8);
            path.lineTo(x + 5, 13);
        } else {
            path.moveTo(x, 3);
            path.lineTo(x + 5, 8);
            path.lineTo(x, 13);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (b) {
    case DbNavigator::First:
        p.drawRect(QRectF(4, 3, 2, 10));
        triangle(true, 7);
        break;
    case DbNavigator::Prior:
        triangle(true, 5.5);
        break;
    case DbNavigator::Next:
        triangle(false, 5.5);
        break;
    case DbNavigator::Last:
        triangle(false, 4);
        p.drawRect(QRectF(10, 3, 2, 10));
        break;
    case DbNavigator::Refresh: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1.8));
        // Qt arc angles are in sixteenths of a degree: the arc starts at 100 degrees and runs 280
        // degrees, leaving an 80-degree gap near the top where the arrow head is drawn.
        p.drawArc(QRectF(3, 3, 10, 10), 100 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        QPainterPath head;
        head.moveTo(7, 0.5);
        head.lineTo(11, 3.2);
        head.lineTo(7, 6);
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    }
    return QIcon(pixmap);
}

} // namespace

DbNavigator::DbNavigator(ResultSet &set, QWidget *parent) : QWidget(parent), m_set(set) {
    // names and hints are indexed by Button value, so their order must follow the enum, from First
    // to Refresh.
    const char *names[] = {"Primero", "Anterior", "Siguiente", "Ultimo", "Actualizar"};
    const QString hints[] = {QStringLiteral("Primer registro"), QStringLiteral("Registro anterior"),
                             QStringLiteral("Registro siguiente"),
                             QStringLiteral("Ultimo registro"), QStringLiteral("Actualizar datos")};
    for (int b = First; b <= Refresh; ++b) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(names[b]));
        button->setIcon(glyph(Button(b)));
        button->setToolTip(hints[b]);
        // Holding Prior or Next repeats the step; the end buttons and Refresh act once per click.
        button->setAutoRepeat(b == Prior || b == Next);
        connect(button, &QToolButton::clicked, this, [this, b] { click(Button(b)); });
        m_buttons[b] = button;
    }
    connect(&m_set, &ResultSet::reset, this, &DbNavigator::updateButtons);
    connect(&m_set, &ResultSet::currentChanged, this, &DbNavigator::updateButtons);
    connect(&m_set, &ResultSet::rowsInserted, this, &DbNavigator::updateButtons);
    connect(&m_set, &ResultSet::rowsRemoved, this, &DbNavigator::updateButtons);
    connect(&m_set, &ResultSet::busyChanged, this, &DbNavigator::updateButtons);
    updateButtons();
}

void DbNavigator::click(Button b) {
    // used goes out before the set acts, so a viewer connected to it is marked before any failure
    // the set then reports.
    emit used();
    guarded(this, [&] {
        switch (b) {
        case First:
            m_set.first();
            break;
        case Prior:
            m_set.prior();
            break;
        case Next:
            m_set.next();
            break;
        case Last:
            m_set.last();
            break;
        case Refresh:
            m_set.refresh();
            break;
        }
    });
}

void DbNavigator::updateButtons() {
    const bool open = m_set.isOpen();
    // At the first row, First and Prior turn off; at the last row, Next and Last turn off. A
    // closed set disables all five buttons, Refresh included.
    m_buttons[First]->setEnabled(open && !m_set.bof());
    m_buttons[Prior]->setEnabled(open && !m_set.bof());
    m_buttons[Next]->setEnabled(open && !m_set.eof());
    m_buttons[Last]->setEnabled(open && !m_set.eof());
    m_buttons[Refresh]->setEnabled(open);
}

void DbNavigator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The width is split with integer edges, and each button ends where the next begins. For
    // example, 482 pixels over 5 buttons gives edges 0, 96, 192, 289, 385 and 482. The widths are
    // then 96, 96, 97, 96 and 97, with no gap.
    const int n = int(m_buttons.size());
    for (int b = 0; b < n; ++b) {
        const int left = width() * b / n;
        m_buttons[b]->setGeometry(left, 0, width() * (b + 1) / n - left, height());
    }
}
