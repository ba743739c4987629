/*
 * Builds an SMTP message from the settings and sends it through libcurl, on whichever thread calls
 * sendMail. composeMail and composeNotice turn the typed fields into a MailMessage. sendMail
 * checks the host, port, addresses and CA file before any connection is made. It then runs one or
 * more exchanges, each on a fresh curl handle: when a user is set it tries AUTH LOGIN first, then,
 * depending on the EHLO offer that traceServer recorded, goes again with PLAIN or without
 * authentication. A libcurl failure is mapped to a MailFault and to an operator text that names
 * the setting to change.
 */
#include "notify/SendNotice.h"

#include "common/AppError.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Two senders can run exchanges on their own threads at the same time; call_once runs
// curl_global_init for the first caller only and makes any concurrent caller wait until it has
// finished.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A host name or address literal that cannot change the meaning of the URL.
bool isUsableHost(const QString &host) {
    // At least one character is required, so an empty host fails; characters such as '/', '@', '?'
    // or blanks are rejected, so the host cannot add a path or user part to the URL.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:\\-\\[\\]]+$"));
    return pattern.match(host).hasMatch();
}

// 465 is the port of SMTP inside TLS from the first byte, whatever the box says.
bool implicitTls(const MailMessage &m) {
    return m.implicitTls || m.port == 465;
}

QByteArray urlFor(const MailMessage &m) {
    QString h = m.host;
    if (h.contains(u':') && !h.startsWith(u'['))
        h = u'[' + h + u']';
    const QString scheme = implicitTls(m) ? QStringLiteral("smtps") : QStringLiteral("smtp");
    return QStringLiteral("%1://%2:%3").arg(scheme, h).arg(m.port).toUtf8();
}

struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

// libcurl calls this until it returns 0, which ends the upload. A 10000-byte message read through
// a 16384-byte buffer gives 10000 and then 0.
size_t readUpload(char *buffer, size_t size, size_t count, void *userdata) {
    auto *upload = static_cast<Upload *>(userdata);
    const size_t room = size * count;
    const size_t left = size_t(upload->data.size() - upload->offset);
    const size_t n = qMin(room, left);
    std::memcpy(buffer, upload->data.constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// Always false, so a caller can write "return fail(...)"; error may be null.
bool fail(QString *error, const QString &text) {
    if (error)
        *error = text;
    return false;
}

// Where the operator changes the settings these messages name.
const QString kWhere = QStringLiteral("(página Alarmas de Configurar Sistema)");

QString faultText(MailFault fault, const MailMessage &m, const QString &detail) {
    switch (fault) {
    case MailFault::NoTls:
        return QStringLiteral("El servidor de correo no ofrece una conexión cifrada (STARTTLS): el "
                              "usuario y la clave no se enviaron. Si el servidor cifra desde el "
                              "inicio, marque \"SMTPS\"; si acepta que viajen sin cifrar, marque "
                              "\"Enviar sin cifrar\" %1.")
            .arg(kWhere);
    case MailFault::Certificate:
        return QStringLiteral("El certificado del servidor de correo \"%1\" no es de confianza o "
                              "no corresponde a ese nombre (%2). Indique en \"Certificado CA\" el "
                              "archivo de la autoridad que lo firmó, o escriba en \"Server SMTP\" "
                              "el nombre que figura en el certificado %3.")
            .arg(m.host, detail, kWhere);
    case MailFault::CaFile:
        return QStringLiteral("No se puede leer el certificado de la autoridad \"%1\" indicado en "
                              "\"Certificado CA\" %2.")
            .arg(m.caFile, kWhere);
    case MailFault::Handshake:
        return QStringLiteral("No se pudo establecer la conexión cifrada con el servidor de correo "
                              "(%1). Revise \"SMTPS\" y el \"Puerto\" %2.")
            .arg(detail, kWhere);
    case MailFault::None:
    case MailFault::Other:
        break;
    }
    return QStringLiteral("Error en el envío por SMTP: %1").arg(detail);
}

// Only these four codes get a text of their own in faultText; every other code becomes Other.
MailFault faultOf(CURLcode result) {
    switch (result) {
    case CURLE_USE_SSL_FAILED: // no STARTTLS offered, or refused
        return MailFault::NoTls;
    case CURLE_PEER_FAILED_VERIFICATION: // untrusted, or for another host name
        return MailFault::Certificate;
    case CURLE_SSL_CACERT_BADFILE:
        return MailFault::CaFile;
    case CURLE_SSL_CONNECT_ERROR:
        return MailFault::Handshake;
    default:
        return MailFault::Other;
    }
}

} // namespace

// The text is trimmed and read in base 10: " 587 " gives 587, while "" or "25a" throws. The range
// is checked later, in sendMail.
int smtpPortNumber(const QString &text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return port;
}

MailMessage composeMail(const QString &from, const QString &recipients, const QString &server,
                        const QString &port, const QString &user, const QString &password,
                        const QString &subject, const QString &body) {
    MailMessage m;
    m.fromAddress = from;
    m.subject = subject;
    m.body = body;
    m.fromName = from;
    m.recipients = splitRecipients(recipients);
    m.host = server.trimmed();
    m.user = user;
    m.password = password;
    m.port = smtpPortNumber(port);
    return m;
}

MailMessage composeNotice(const RuntimeSettings &s, const QString &subject, const QString &body) {
    MailMessage m = composeMail(s.MailFrom, s.MailTo, s.SmtpServer, s.SmtpPort, s.SmtpUser,
                                s.SmtpPassword, subject, body);
    // A stored flag counts only when it is exactly 1.
    m.implicitTls = s.SmtpImplicitTls == 1;
    m.allowClear = s.SmtpAllowClear == 1;
    m.caFile = s.SmtpCaFile;
    return m;
}

namespace {

enum class Auth { None, Login, Plain };

// What the server's EHLO reply offered for authentication; the latest AUTH
// line counts (after STARTTLS the server greets again).
struct AuthOffer {
    bool offered = false;
    bool login = false;
    bool plain = false;
};

// Only server replies (CURLINFO_HEADER_IN) are read. Each matching line overwrites the whole
// offer, so "250-AUTH=LOGIN PLAIN" sets login and plain, and a later "250 AUTH PLAIN" leaves only
// plain. libcurl expects 0 from this callback.
int traceServer(CURL *, curl_infotype type, char *data, size_t size, void *userdata) {
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *offer = static_cast<AuthOffer *>(userdata);
    const QByteArray text(data, qsizetype(size));
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed().toUpper();
        // "250-AUTH LOGIN PLAIN", or the old form "250-AUTH=LOGIN".
        if (line.size() < 9 || !line.startsWith("250") || line.mid(4, 4) != "AUTH" ||
            (line.at(8) != ' ' && line.at(8) != '='))
            continue;
        const QList<QByteArray> mechanisms = line.mid(9).simplified().split(' ');
        offer->offered = true;
        offer->login = mechanisms.contains("LOGIN");
        offer->plain = mechanisms.contains("PLAIN");
    }
    return 0;
}

// A nonzero return makes libcurl abort the transfer; a null flag never cancels.
int checkCancel(void *userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto *cancel = static_cast<const std::atomic<bool> *>(userdata);
    return cancel && cancel->load() ? 1 : 0;
}

// One exchange on a fresh connection; CURLE_OK when the message went out.
CURLcode exchange(const MailMessage &m, Auth auth, curl_slist *rcpt, AuthOffer &offer,
                  QString *error, MailFault *fault, const SmtpTimeouts &timeouts,
                  const std::atomic<bool> *cancel) {
    initCurlOnce();
    // A new handle per attempt: nothing of a failed exchange carries over.
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        fail(error, QStringLiteral("No se pudo preparar el envío de correo"));
        *fault = MailFault::Other;
        return CURLE_FAILED_INIT;
    }
    CURL *c = curl.get();

    // Each exchange builds the message again with the current time.
    Upload upload{buildMessage(m, QDateTime::currentDateTime()), 0};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = urlFor(m);
    const QByteArray caFile = QFile::encodeName(m.caFile);
    const QByteArray from = '<' + m.fromAddress.toUtf8() + '>';
    const QByteArray user = m.user.toUtf8();
    const QByteArray password = m.password.toUtf8();

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // The URL can only select SMTP or SMTPS.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Needed because the exchange runs on a worker thread, where libcurl must not use signals for
    // its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // With both options set, every attempt opens its own connection and leaves nothing behind for
    // reuse.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(timeouts.connectMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(timeouts.totalMs));
    // TLS whenever the server offers it, and no user or password outside it
    // unless the operator allowed that; libcurl never goes on in clear once
    // STARTTLS was accepted. Whoever answers must prove it is the host named.
    const bool credentials = auth != Auth::None;
    // With CURLUSESSL_ALL, a server that refuses TLS ends the exchange with CURLE_USE_SSL_FAILED
    // before the credentials are sent; with CURLUSESSL_TRY the exchange goes on in clear.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     long(credentials && !m.allowClear ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 means the certificate must name the host in the URL.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        // The named authority alone, as for the plant's broker.
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        // Clearing the path leaves the named file as the only source of authorities.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    if (credentials) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS,
                         auth == Auth::Login ? "AUTH=LOGIN" : "AUTH=PLAIN");
    }
    // The server's replies are read for the mechanisms it offers; nothing is
    // printed.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, traceServer);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &offer);
    // The progress callback, and with it the cancel check, only runs when NOPROGRESS is 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, checkCancel);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(cancel));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(upload.data.size()));

    const CURLcode result = curl_easy_perform(c);
    // errorBuffer is a local array, so its text can still be read after the handle is gone.
    curl.reset(); // QUIT and close
    if (result != CURLE_OK) {
        // libcurl's own message is more specific than the generic text for the code, so it is used
        // when present.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer)
                                              : QString::fromUtf8(curl_easy_strerror(result));
        *fault = faultOf(result);
        fail(error, faultText(*fault, m, detail));
    }
    return result;
}

} // namespace

bool sendMail(const MailMessage &m, QString *error, const SmtpTimeouts &timeouts,
              const std::atomic<bool> *cancel, MailFault *faultOut) {
    MailFault ignored = MailFault::None;
    // With no fault pointer, the result goes to a local. It starts as Other, so every early return
    // below reports Other unless CaFile is set.
    MailFault &fault = faultOut ? *faultOut : ignored;
    fault = MailFault::Other;
    if (!isUsableHost(m.host))
        return fail(error, QStringLiteral("Servidor SMTP no válido: \"%1\"").arg(m.host));
    if (m.port < 1 || m.port > 65535)
        return fail(error, QStringLiteral("Puerto SMTP fuera de rango: %1").arg(m.port));
    if (!isUsableAddress(m.fromAddress))
        return fail(error,
                    QStringLiteral("Dirección de remitente no válida: \"%1\"").arg(m.fromAddress));
    if (m.recipients.isEmpty())
        return fail(error, QStringLiteral("No hay ningún destinatario"));
    std::unique_ptr<curl_slist, ListDeleter> rcpt;
    for (const QString &to : m.recipients) {
        if (!isUsableAddress(to))
            return fail(error, QStringLiteral("Dirección de destino no válida: \"%1\"").arg(to));
        // Each address is added as "<addr>" to a list held by the unique_ptr, so the list is freed
        // on every return.
        rcpt.reset(curl_slist_append(rcpt.release(), ('<' + to.toUtf8() + '>').constData()));
    }
    if (!m.caFile.isEmpty()) {
        // A missing or unreadable CA file is reported as CaFile without any connection being made.
        const QFileInfo ca(m.caFile);
        if (!ca.isFile() || !ca.isReadable()) {
            fault = MailFault::CaFile;
            return fail(error, faultText(fault, m, QString()));
        }
    }

    // fault is cleared only on success; after a failed exchange it keeps the value that exchange
    // set.
    const auto done = [&](CURLcode result) {
        if (result == CURLE_OK)
            fault = MailFault::None;
        return result == CURLE_OK;
    };
    AuthOffer offer;
    // Without a user there is one exchange, with no authentication and only opportunistic TLS.
    if (m.user.isEmpty())
        return done(exchange(m, Auth::None, rcpt.get(), offer, error, &fault, timeouts, cancel));
    // LOGIN first; when the server offers it, its answer stands.
    const CURLcode first =
        exchange(m, Auth::Login, rcpt.get(), offer, error, &fault, timeouts, cancel);
    if (first == CURLE_OK)
        return done(first);
    // A cancelled first exchange is not followed by any other.
    if (cancel && cancel->load())
        return false;
    // CURLE_USE_SSL_FAILED arises only here, where credentials demand TLS; with no AUTH line
    // either, the second try sends without credentials.
    if (first == CURLE_USE_SSL_FAILED && !offer.offered) {
        // Neither encryption nor authentication offered: the message goes
        // as it would without a user, and the password stays here.
        AuthOffer again;
        return done(exchange(m, Auth::None, rcpt.get(), again, error, &fault, timeouts, cancel));
    }
    // Any other failure, or a denied login when LOGIN was offered, is final, and the error from
    // the first exchange stands.
    if (first != CURLE_LOGIN_DENIED || offer.login)
        return false;
    // No LOGIN offered: PLAIN carries the same secret; a server that offers
    // neither, or no authentication at all, gets the message without it.
    AuthOffer again;
    // Reached only when the login was denied and the server did not offer LOGIN.
    return done(exchange(m, offer.plain ? Auth::Plain : Auth::None, rcpt.get(), again, error,
                         &fault, timeouts, cancel));
}
