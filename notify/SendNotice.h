#pragma once

#include "notify/MailMessage.h"
#include "settings/Settings.h"

#include <QString>
#include <atomic>

// Limits of one SMTP exchange, so that a server that accepts the connection
// and then falls silent cannot hold the window for ever.
struct SmtpTimeouts {
    int connectMs = 10000;
    int totalMs = 30000;
};

// The port text as a whole number; any other text fails with the conversion's
// own message, before anything goes over the network.
int smtpPortNumber(const QString &text);

// Composes a message from scratch in the fixed order: sender, subject, body,
// sender's display name (the sender address), recipients, server, user,
// password and, last, the port. Throws AppError when the port text is not a
// whole number.
MailMessage composeMail(const QString &from, const QString &recipients, const QString &server,
                        const QString &port, const QString &user, const QString &password,
                        const QString &subject, const QString &body);

// The same, with the connection and its protection from the running settings.
MailMessage composeNotice(const RuntimeSettings &settings, const QString &subject,
                          const QString &body);

// Why a send failed, where the way the connection is protected is the cause:
// the operator has to change one of its settings, and the message says which.
enum class MailFault {
    None,
    Other,       // anything else: unreachable, refused, timed out...
    NoTls,       // the server asks for the password without offering encryption
    Certificate, // the server's certificate is not trusted or names another host
    CaFile,      // the CA file named in the settings cannot be read
    Handshake,   // encryption was agreed on but could not be set up
};

// One complete SMTP exchange on a connection of its own: TLS from the start
// with implicitTls or on port 465, else STARTTLS whenever the server offers
// it; the server's certificate is always verified against the CA file given
// (or the system's authorities) and must name the host. One RCPT TO per
// recipient, the message, QUIT.
//
// With a user given, it authenticates with AUTH LOGIN when the server offers
// it, else with AUTH PLAIN when offered, else goes on without authentication;
// a server that offers authentication without LOGIN costs a second
// connection. The user and password travel only inside TLS: a server that
// offers no encryption gets neither (the send fails with NoTls) unless
// allowClear is set; one that offers neither encryption nor authentication
// gets the message without them.
//
// Blocks until done, or until *cancel turns true. On failure returns false
// and, when given, a text saying why (for the faults of the protection, in
// Spanish with the setting to change) and the fault. Safe to call from any
// thread.
bool sendMail(const MailMessage &message, QString *error, const SmtpTimeouts &timeouts = {},
              const std::atomic<bool> *cancel = nullptr, MailFault *fault = nullptr);
