#pragma once

#include <QComboBox>
#include <QDate>
#include <functional>
#include <optional>

// A date field that cannot be typed into: it shows its date in the
// operator's short date format with a two-digit day and month and a
// four-digit year ("01/01/2010"), and its drop-down opens a calendar dialog
// titled "Seleccione Fecha", where a date can be picked or typed. No date
// before 1 January 2010 can be chosen.
class DatePicker : public QComboBox {
    Q_OBJECT
public:
    explicit DatePicker(const QDate &date, QWidget *parent = nullptr);

    QDate date() const { return m_date; }
    void setDate(const QDate &date);
    QString text() const { return currentText(); }

    static QDate minimumDate() { return QDate(2010, 1, 1); }
    // The operator's short date format, day and month widened to two digits
    // and the year to four.
    static QString displayFormat();
    static QString withFourDigitYear(const QString &format);
    static QString widened(const QString &format);

    // A date typed in the calendar dialog: day, month and four-digit year in
    // the order of the display format, separated by '/', '-' or '.';
    // nothing for anything else or a date before the minimum.
    static std::optional<QDate> parseTyped(const QString &text);

    // Asks for a date (the calendar dialog); tests answer instead.
    using Chooser = std::function<std::optional<QDate>(QWidget *parent, const QDate &current)>;
    static void setChooser(Chooser chooser);

    void showPopup() override;

signals:
    void dateChanged(const QDate &date);

private:
    QDate m_date;
};
