#pragma once

#include <QDateTime>
#include <QLineEdit>
#include <optional>

// A date and time that the operator types whole ("07/03/2024 00:00:00",
// select all and type over) or picks from a calendar. What is typed is
// taken at Return or when the field is left, exactly as typed; text that is
// no date is refused in sight (red, with the reason) and the field keeps
// its last date.
class DateTimeField : public QLineEdit {
    Q_OBJECT
public:
    explicit DateTimeField(QWidget *parent = nullptr);

    QDateTime dateTime() const { return m_value; }
    void setDateTime(const QDateTime &value);
    bool refused() const { return m_refused; }

    static QString format() { return QStringLiteral("dd/MM/yyyy HH:mm:ss"); }
    // Day/month/four-digit year, then optionally hours:minutes[:seconds];
    // '/', '-' or '.' between the parts of the date.
    static std::optional<QDateTime> parse(const QString &text);

signals:
    void dateTimeChanged(const QDateTime &value);
    void refusedText(const QString &reason);

private:
    void take();
    void chooseFromCalendar();
    void markRefused(bool refused);

    QDateTime m_value;
    bool m_refused = false;
};
