/*
 * Gives the date field its text and its calendar dialog. The text comes from displayFormat, which
 * is the locale's short format passed through widened and withFourDigitYear. parseTyped reads
 * typed text back: it tries that format first and then a day/month/year pattern, and it refuses
 * anything before minimumDate. showPopup replaces the drop-down list with either the installed
 * Chooser or calendarDialog, and hands the answer to setDate. setDate clamps the date and emits
 * dateChanged only on a real change.
 */
#include "viewer/DatePicker.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// One Chooser is shared by every DatePicker and held in a function-local static; while it is
// empty, showPopup opens calendarDialog instead.
DatePicker::Chooser &chooser() {
    static DatePicker::Chooser c;
    return c;
}

// Digits and separators typed while the month grid has the focus go to the
// dialog's date field, so that typing a date always lands in one place.
class TypingForwarder : public QObject {
public:
    TypingForwarder(QLineEdit *field, QObject *parent) : QObject(parent), m_field(field) {}

protected:
    // FocusIn on the grid resets m_started, so the first key forwarded after the grid regains
    // focus selects the whole field and replaces the old date, and later keys append. Only single
    // characters that are digits or one of '/', '-' and '.' are forwarded and consumed by
    // returning true; every other key reaches the grid unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::FocusIn)
            m_started = false;
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        if (text.size() != 1 || !(text[0].isDigit() || QStringLiteral("/-.").contains(text[0])))
            return QObject::eventFilter(watched, event);
        m_field->setFocus();
        if (!m_started)
            m_field->selectAll(); // a new date replaces the one shown
        m_started = true;
        m_field->insert(text);
        return true;
    }

private:
    QLineEdit *m_field;
    bool m_started = false;
};

// Runs the modal dialog and returns the date taken, or nothing when it is cancelled or closed. The
// field starts with current in the display format, fully selected, so typing replaces it.
std::optional<QDate> calendarDialog(QWidget *parent, const QDate &current) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Seleccione Fecha"));
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const QString format = DatePicker::displayFormat();
    auto *typed = new QLineEdit(&dialog);
    typed->setObjectName(QStringLiteral("FechaEscrita"));
    typed->setText(QLocale().toString(current, format));
    typed->setToolTip(QStringLiteral("Escriba la fecha como dd/mm/aaaa"));
    auto *note = new QLabel(&dialog);
    note->setObjectName(QStringLiteral("AvisoFecha"));
    note->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    note->setWordWrap(true);
    note->hide();
    auto *calendar = new QCalendarWidget(&dialog);
    calendar->setObjectName(QStringLiteral("Calendario"));
    calendar->setMinimumDate(DatePicker::minimumDate());
    calendar->setSelectedDate(current);
    calendar->setGridVisible(true);
    // The grid's own date editor guesses at what is typed; the field above reads it.
    calendar->setDateEditEnabled(false);
    // The month grid is the calendar's inner item view; when none is found, the filter is not
    // installed and typed keys stay with the calendar.
    if (auto *grid = calendar->findChild<QAbstractItemView *>())
        grid->installEventFilter(new TypingForwarder(typed, &dialog));

    // typing is set while a typed date moves the grid, so that the selectionChanged handler does
    // not rewrite the text still being edited into the display form under the operator's cursor.
    bool typing = false;
    QObject::connect(calendar, &QCalendarWidget::selectionChanged, &dialog, [&] {
        if (!typing)
            typed->setText(QLocale().toString(calendar->selectedDate(), format));
        note->hide();
    });
    QObject::connect(typed, &QLineEdit::textEdited, &dialog, [&](const QString &text) {
        note->hide();
        // Text that does not parse yet leaves the grid where it was.
        if (const auto date = DatePicker::parseTyped(text)) {
            typing = true;
            calendar->setSelectedDate(*date);
            typing = false;
        }
    });
    // A month or year chosen in the navigation bar (Return in the year box
    // included) moves the chosen date with it: the date shown is the date taken.
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, &dialog,
                     [&](int year, int month) {
                         // Only a page change that leaves the selection on another month moves it.
                         // The day is kept but cut to the new month's last day, so day 31 moving
                         // to a 30-day month becomes day 30.
                         const QDate selected = calendar->selectedDate();
                         if (selected.year() == year && selected.month() == month)
                             return;
                         const QDate first(year, month, 1);
                         calendar->setSelectedDate(
                             QDate(year, month, std::min(selected.day(), first.daysInMonth())));
                     });

    // The Ok button and an activated grid date (double click or Return) both go through here. Text
    // in the field that does not parse keeps the dialog open, shows the red note and selects the
    // text for retyping.
    auto accept = [&] {
        if (!DatePicker::parseTyped(typed->text())) {
            note->setText(QStringLiteral("Fecha no valida: escriba dia/mes/año, por ejemplo "
                                         "01/03/2024, desde el 01/01/2010."));
            note->show();
            typed->setFocus();
            typed->selectAll();
            return;
        }
        dialog.accept();
    };
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, accept);
    auto *layout = new QVBoxLayout(&dialog);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Fecha:"), &dialog));
    row->addWidget(typed, 1);
    layout->addLayout(row);
    layout->addWidget(note);
    layout->addWidget(calendar);
    layout->addWidget(buttons);
    typed->setFocus();
    typed->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // accept has already checked the field's text, so the selected grid date is only a fallback.
    return DatePicker::parseTyped(typed->text()).value_or(calendar->selectedDate());
}

} // namespace

// A non-editable combo with a single item whose text setDate rewrites; showPopup replaces the list
// that would normally drop down.
DatePicker::DatePicker(const QDate &date, QWidget *parent) : QComboBox(parent) {
    setEditable(false);
    addItem(QString());
    setDate(date);
}

// Every unquoted run of 'y', whatever its length, becomes "yyyy". Text between single quotes is
// literal in Qt formats and is copied unchanged, quotes included.
QString DatePicker::withFourDigitYear(const QString &format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && c == u'y') {
            while (i < format.size() && format[i] == u'y')
                ++i;
            out += QStringLiteral("yyyy");
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// Works run by run of equal characters: a lone unquoted 'd' or 'M' is doubled, and longer runs
// such as "MMM" or "dddd" are copied as they are; then the year goes to four digits. Example:
// "d/M/yy" gives "dd/MM/yy" and then "dd/MM/yyyy".
QString DatePicker::widened(const QString &format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && run == 1 && (c == u'd' || c == u'M'))
            out += QString(2, c);
        else
            out += format.mid(i, run);
        i += run;
    }
    return withFourDigitYear(out);
}

QString DatePicker::displayFormat() {
    return widened(QLocale().dateFormat(QLocale::ShortFormat));
}

std::optional<QDate> DatePicker::parseTyped(const QString &text) {
    // A date read in the display form is still refused when it falls before minimumDate.
    const QDate shown = QLocale().toDate(text.trimmed(), displayFormat());
    if (shown.isValid())
        return shown >= minimumDate() ? std::optional(shown) : std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The first group is taken as the day and the second as the month. When the display format
    // puts M before d, as in "MM/dd/yyyy", they swap, so groups 12 and 5 give month 12, day 5.
    int day = m.captured(1).toInt();
    int month = m.captured(2).toInt();
    if (displayFormat().indexOf(u'M') < displayFormat().indexOf(u'd'))
        std::swap(day, month);
    // QDate is invalid for impossible values such as month 13 or day 31 of a 30-day month, and
    // those are refused below.
    const QDate date(m.captured(3).toInt(), month, day);
    if (!date.isValid() || date < minimumDate())
        return std::nullopt;
    return date;
}

void DatePicker::setDate(const QDate &date) {
    // Dates before the minimum are raised to it. The item text is always rewritten, but
    // dateChanged fires only when the stored date differs.
    const QDate d = std::max(date, minimumDate());
    const bool changed = d != m_date;
    m_date = d;
    setItemText(0, QLocale().toString(d, displayFormat()));
    if (changed)
        emit dateChanged(d);
}

void DatePicker::setChooser(Chooser c) {
    chooser() = std::move(c);
}

void DatePicker::showPopup() {
    // An empty answer or an invalid date leaves the picker as it was.
    const std::optional<QDate> chosen =
        chooser() ? chooser()(this, m_date) : calendarDialog(this, m_date);
    if (chosen && chosen->isValid())
        setDate(*chosen);
}
