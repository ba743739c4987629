#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

// A failure with a text meant for the operator. Handlers let it reach
// guarded(), which shows it in one error box.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Runs an action; the text of the failure it raised, or nothing when it ran
// through. For the parts that report a failure rather than show it.
inline std::optional<QString> failureOf(const std::function<void()> &action) {
    try {
        action();
        return std::nullopt;
    } catch (const AppError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    }
}
