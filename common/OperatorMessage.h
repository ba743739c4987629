#pragma once

#include <QMetaType>
#include <QString>

// What a part of the station has to tell the operator. The parts below the
// windows only say it (a signal or a returned value); the window shows it in
// a box, once the handler that found it has returned.
struct OperatorMessage {
    enum class Kind { Error, Warning, Information, Confirm, Plain };
    enum class Buttons { Ok, YesNo, Yes };

    Kind kind = Kind::Error;
    QString title; // empty: the kind's own ("Error", "Warning", ...)
    QString text;
    Buttons buttons = Buttons::Ok;
    // While a box with the same key waits or is open, a message with this
    // key adds no other box (a failure that repeats behind its own box).
    QString onceKey;

    static OperatorMessage error(const QString &text, const QString &title = {}) {
        return {Kind::Error, title, text, Buttons::Ok, {}};
    }
    static OperatorMessage warning(const QString &text) {
        return {Kind::Warning, {}, text, Buttons::Ok, {}};
    }
};

Q_DECLARE_METATYPE(OperatorMessage)
