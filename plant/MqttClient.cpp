/*
 * Builds libmosquitto clients from the plant settings and turns their error and refusal codes into
 * Spanish texts. make checks the settings, creates the handle, then applies the protocol version,
 * credentials, TLS and will in that order. Any failure destroys the handle, so the caller gets
 * either a usable handle or an error text. probe uses make for a single connection, pumping
 * mosquitto_loop until the CONNACK arrives or the time runs out. It tries MQTT 5 first and falls
 * back to 3.1.1 only when the broker refuses that protocol version.
 */
#include "plant/MqttClient.h"

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstring>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <mutex>

namespace MqttClient {

void initLibrary() {
    static std::once_flag once;
    // call_once makes concurrent first callers wait until the initialisation has finished.
    std::call_once(once, [] { mosquitto_lib_init(); });
}

Client make(const PlantSettings &s, const QByteArray &clientId, bool mqtt311,
            const QByteArray &willTopic, const QByteArray &will, void *obj) {
    initLibrary();
    Client c;
    // Checked before anything is made: no socket is ever opened for settings
    // the link cannot use (a station name that is no topic level, or a
    // password that would go in clear).
    if (const QString bad = s.unusableReason(); !bad.isEmpty()) {
        c.error = bad;
        return c;
    }
    // The handle is made with a clean session, and obj is the pointer each callback receives.
    mosquitto *m = mosquitto_new(clientId.constData(), true, obj);
    if (!m) {
        c.error = QStringLiteral("No se puede crear el cliente MQTT");
        return c;
    }
    // Returns c with its handle still null, because c.handle is set only after every step has
    // succeeded.
    auto fail = [&](const QString &text) {
        mosquitto_destroy(m);
        c.error = text;
        return c;
    };
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION,
                         mqtt311 ? MQTT_PROTOCOL_V311 : MQTT_PROTOCOL_V5);
    if (!s.Usuario.isEmpty() || !s.Clave.isEmpty()) {
        const QByteArray user = s.Usuario.toUtf8();
        const QByteArray password = s.Clave.toUtf8();
        // An empty user or password is passed as null rather than as an empty string. For example,
        // a user with no password sends no password at all.
        if (mosquitto_username_pw_set(m, s.Usuario.isEmpty() ? nullptr : user.constData(),
                                      s.Clave.isEmpty() ? nullptr : password.constData()) !=
            MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("Usuario o clave no validos"));
    }
    if (s.TLS) {
        int rc;
        if (!s.CA.isEmpty()) {
            // Checked first, so that the message names the file instead of giving a generic TLS
            // error.
            if (!QFileInfo(s.CA).isReadable())
                return fail(QStringLiteral("No se puede leer el certificado CA %1").arg(s.CA));
            rc = mosquitto_tls_set(m, QFile::encodeName(s.CA).constData(), nullptr, nullptr,
                                   nullptr, nullptr);
        } else {
            rc = mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        }
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_tls_opts_set(m, 1 /* verify the peer */, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(QStringLiteral("No se puede preparar TLS: %1")
                            .arg(QString::fromUtf8(mosquitto_strerror(rc))));
    }
    // An empty will sets no will at all; otherwise it is sent retained with QoS 1.
    if (!will.isEmpty() && mosquitto_will_set(m, willTopic.constData(), int(will.size()),
                                              will.constData(), 1, true) != MOSQ_ERR_SUCCESS)
        return fail(QStringLiteral("No se puede preparar el aviso de desconexion"));
    c.handle = m;
    return c;
}

QString errorText(int rc, const PlantSettings &s) {
    const QString where = s.Servidor + u':' + QString::number(s.port());
    switch (rc) {
    case MOSQ_ERR_TLS:
        return QStringLiteral("No se pudo verificar el certificado del servidor %1").arg(where);
    case MOSQ_ERR_EAI:
        return QStringLiteral("No se encuentra el servidor %1").arg(s.Servidor);
    case MOSQ_ERR_KEEPALIVE:
        return QStringLiteral("El servidor %1 dejo de responder").arg(where);
    case MOSQ_ERR_CONN_LOST:
        return QStringLiteral("Se perdio la conexion con el servidor %1").arg(where);
    case MOSQ_ERR_ERRNO:
        // Reads errno as the failed call left it, so nothing that could change errno may run
        // between that call and this one.
        return QStringLiteral("No se puede conectar con el servidor %1 (%2)")
            .arg(where, QString::fromLocal8Bit(std::strerror(errno)));
    default:
        return QStringLiteral("No se puede conectar con el servidor %1 (%2)")
            .arg(where, QString::fromUtf8(mosquitto_strerror(rc)));
    }
}

QString refusalText(int reason) {
    switch (reason) {
    // Codes 4 and 5 are the MQTT 3.1.1 refusals; the MQTT_RC_ values are their MQTT 5 equivalents.
    // Both are handled because a connection may run under either version.
    case 4: // 3.1.1: bad user name or password
    case 5: // 3.1.1: not authorised
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
    case MQTT_RC_NOT_AUTHORIZED:
        return QStringLiteral("El servidor rechazo el usuario o la clave");
    default:
        return QStringLiteral("El servidor rechazo la conexion (%1)")
            .arg(QString::fromUtf8(mosquitto_reason_string(reason)));
    }
}

bool refusedProtocol(int reason) {
    // 1 is the 3.1.1 code for an unacceptable protocol version, and
    // MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION is the MQTT 5 code.
    return reason == 1 || reason == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION;
}

namespace {
struct ProbeState {
    bool answered = false;
    int reason = 0;
};
} // namespace

ProbeResult probe(const PlantSettings &s, int timeoutMs) {
    ProbeResult result;
    if (s.Servidor.isEmpty()) {
        result.text = QStringLiteral("Falta el servidor de la planta");
        return result;
    }
    // Example: for station "Norte" the id is "korvane-Norte-prueba".
    const QByteArray id = "korvane-" + s.station().toUtf8() + "-prueba";
    for (bool mqtt311 : {false, true}) {
        ProbeState state;
        // Each attempt gets a fresh state, whose address reaches the callback through obj; the
        // state outlives the loop that reads it.
        Client c = make(s, id, mqtt311, {}, {}, &state);
        if (!c.handle) {
            result.text = c.error;
            return result;
        }
        mosquitto_connect_v5_callback_set(
            c.handle, [](mosquitto *, void *obj, int rc, int, const mosquitto_property *) {
                auto *st = static_cast<ProbeState *>(obj);
                st->answered = true;
                st->reason = rc;
            });
        const QByteArray host = s.Servidor.toUtf8();
        int rc = mosquitto_connect(c.handle, host.constData(), s.port(), kKeepAliveSeconds);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Each mosquitto_loop waits up to 100 ms, so the deadline can be overshot by about that
        // much. The loop stops on the broker's answer, on an error, or at the deadline.
        while (rc == MOSQ_ERR_SUCCESS && !state.answered &&
               std::chrono::steady_clock::now() < until)
            rc = mosquitto_loop(c.handle, 100, 1);
        if (state.answered && state.reason == 0) {
            mosquitto_disconnect(c.handle);
            result.ok = true;
            result.text = QStringLiteral("Conexion correcta con el servidor %1:%2")
                              .arg(s.Servidor)
                              .arg(s.port());
        } else if (state.answered) {
            result.text = refusalText(state.reason);
        } else if (rc != MOSQ_ERR_SUCCESS) {
            result.text = errorText(rc, s);
        } else {
            result.text =
                QStringLiteral("El servidor %1:%2 no responde").arg(s.Servidor).arg(s.port());
        }
        mosquitto_destroy(c.handle);
        // Retries only when the MQTT 5 attempt was refused for its protocol version. After the
        // 3.1.1 attempt it always stops, and that attempt's text replaces the first.
        if (!(state.answered && refusedProtocol(state.reason)) || mqtt311)
            break;
    }
    return result;
}

} // namespace MqttClient
