/*
 * A line edit that holds one date and time in m_value, set only through setDateTime. Typed text is
 * parsed when editing finishes: a valid date is taken and dateTimeChanged is emitted only if the
 * value differs. Invalid text is refused: the field turns red, the reason goes into the tooltip
 * and refusedText, and the old value stays. Any keystroke clears the refused look. The trailing
 * calendar action opens a popup whose clicked date keeps the current time of day.
 */
#include "trends/DateTimeField.h"

#include <QAction>
#include <QCalendarWidget>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QWidgetAction>

namespace {

// Drawn at run time as a 16x16 calendar: white page, red top band and a three-by-two grid of day
// dots.
QIcon calendarIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 2, 13, 12);
    p.fillRect(2, 3, 12, 3, QColor(200, 40, 40));
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            p.fillRect(3 + col * 4, 8 + row * 3, 2, 2, QColor(60, 60, 60));
    return QIcon(pixmap);
}

const QString kRefused =
    QStringLiteral("Fecha no valida: escriba dia/mes/año hora:minutos:segundos, "
                   "por ejemplo 07/03/2024 00:00:00");

} // namespace

DateTimeField::DateTimeField(QWidget *parent) : QLineEdit(parent) {
    setToolTip(QStringLiteral("Escriba la fecha y hora como dd/mm/aaaa hh:mm:ss"));
    QAction *calendar = addAction(calendarIcon(), QLineEdit::TrailingPosition);
    calendar->setObjectName(QStringLiteral("Calendario"));
    calendar->setToolTip(QStringLiteral("Elegir en el calendario"));
    connect(calendar, &QAction::triggered, this, &DateTimeField::chooseFromCalendar);
    connect(this, &QLineEdit::editingFinished, this, &DateTimeField::take);
    connect(this, &QLineEdit::textEdited, this, [this] { markRefused(false); });
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/0000 00:00:00")) + 40);
}

std::optional<QDateTime> DateTimeField::parse(const QString &text) {
    // Captures 1 to 3 are day, month and year; 4 to 6 are hour, minute and optional second.
    // Without a time the result is midnight, so "7.3.2024 8:05" gives 07/03/2024 08:05:00.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,2})[/.-](\\d{1,2})[/"
                       ".-](\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime time = m.captured(4).isEmpty()
                           ? QTime(0, 0)
                           : QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                   m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern only checks digit counts, so "31/02/2024" or "25:00" match it and are refused
    // here by QDate and QTime.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

void DateTimeField::setDateTime(const QDateTime &value) {
    markRefused(false);
    // Writing the canonical text turns an accepted "7/3/2024" into "07/03/2024 00:00:00".
    const QString text = value.toString(format());
    if (this->text() != text)
        setText(text);
    // Re-entering the same date reformats the text but emits nothing, so listeners see only real
    // changes.
    if (value == m_value)
        return;
    m_value = value;
    emit dateTimeChanged(m_value);
}

void DateTimeField::take() {
    if (const auto typed = parse(text())) {
        setDateTime(*typed);
        return;
    }
    // The typed text stays in the field so it can be corrected, while m_value keeps the last
    // accepted date.
    markRefused(true);
    emit refusedText(kRefused);
}

void DateTimeField::markRefused(bool refused) {
    // textEdited calls this on every keystroke, so without this check the style sheet and tooltip
    // would be reset each time.
    if (refused == m_refused)
        return;
    m_refused = refused;
    setStyleSheet(refused ? QStringLiteral("QLineEdit { background: rgb(255, 220, 220); "
                                           "color: rgb(160, 0, 0); }")
                          : QString());
    setToolTip(refused ? kRefused
                       : QStringLiteral("Escriba la fecha y hora como dd/mm/aaaa hh:mm:ss"));
}

void DateTimeField::chooseFromCalendar() {
    QMenu menu(this);
    auto *calendar = new QCalendarWidget(&menu);
    calendar->setSelectedDate(m_value.date());
    calendar->setGridVisible(true);
    auto *holder = new QWidgetAction(&menu);
    holder->setDefaultWidget(calendar);
    menu.addAction(holder);
    // Capturing menu by reference holds because exec() below blocks until the menu closes; the
    // calendar and its action are children of the menu and go with it.
    connect(calendar, &QCalendarWidget::clicked, &menu, [&](const QDate &date) {
        setDateTime(QDateTime(date, m_value.time()));
        menu.close();
    });
    // The popup opens just under the field's bottom-left corner.
    menu.exec(mapToGlobal(QPoint(0, height())));
}
