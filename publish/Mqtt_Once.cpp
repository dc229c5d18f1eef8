#include "publish/Mqtt_Once.h"

#include <cerrno>
#include <cstring>
#include <set>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <mosquitto.h>

namespace talvo::publish {

namespace {

// What the callbacks report; they run inside mosquitto_loop on this thread.
struct Session {
    int Connack = -1; // -1 until the broker answers the connection
    bool Dropped = false;
    std::set<int> Unacknowledged;
};

// Runs the client's loop until done() or the time is up.
template <typename Done>
bool Loop_Until(mosquitto* handle, const QElapsedTimer& clock, qint64 limit_ms, Done done) {
    while (!done()) {
        if (clock.elapsed() >= limit_ms)
            return false;
        const int rc = mosquitto_loop(handle, 100, 1);
        if (rc != MOSQ_ERR_SUCCESS && !done())
            return false;
    }
    return true;
}

} // namespace

bool Publish_Retained_Once(const Mqtt_Options& options, const std::vector<Mqtt_Message>& messages,
                           QString& error, std::chrono::milliseconds limit) {
    // Reference-counted by the library, so a publisher in the same process is not disturbed.
    mosquitto_lib_init();
    Session session;
    const std::string id =
        QStringLiteral("talvo-%1-once").arg(QCoreApplication::applicationPid()).toStdString();
    mosquitto* handle = mosquitto_new(id.c_str(), true, &session);
    if (!handle) {
        error = QStringLiteral("cannot create an MQTT client");
        mosquitto_lib_cleanup();
        return false;
    }
    mosquitto_int_option(handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(
        handle, [](mosquitto*, void* s, int rc) { static_cast<Session*>(s)->Connack = rc; });
    mosquitto_disconnect_callback_set(
        handle, [](mosquitto*, void* s, int) { static_cast<Session*>(s)->Dropped = true; });
    mosquitto_publish_callback_set(
        handle, [](mosquitto*, void* s, int mid) { static_cast<Session*>(s)->Unacknowledged.erase(mid); });

    const QString broker =
        QStringLiteral("MQTT broker %1:%2").arg(QString::fromStdString(options.Host)).arg(options.Port);
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    if (const int rc = mosquitto_connect(handle, options.Host.c_str(), options.Port, options.Keep_Alive_S);
        rc != MOSQ_ERR_SUCCESS) {
        error = QStringLiteral("%1 cannot be reached (%2)")
                    .arg(broker, QString::fromUtf8(rc == MOSQ_ERR_ERRNO ? std::strerror(errno)
                                                                        : mosquitto_strerror(rc)));
    } else if (!Loop_Until(handle, clock, limit.count(),
                           [&] { return session.Connack >= 0 || session.Dropped; }) ||
               session.Connack != 0) {
        error = session.Connack > 0
                    ? QStringLiteral("%1 refused the connection (%2)")
                          .arg(broker, QString::fromUtf8(mosquitto_connack_string(session.Connack)))
                    : QStringLiteral("%1 did not answer the connection").arg(broker);
    } else {
        ok = true;
        for (const Mqtt_Message& m : messages) {
            int mid = 0;
            const int sent =
                mosquitto_publish(handle, &mid, m.Topic.c_str(), static_cast<int>(m.Payload.size()),
                                  m.Payload.isEmpty() ? nullptr : m.Payload.constData(), 1, true);
            if (sent != MOSQ_ERR_SUCCESS) {
                error = QStringLiteral("%1: cannot publish %2 (%3)")
                            .arg(broker, QString::fromStdString(m.Topic),
                                 QString::fromUtf8(mosquitto_strerror(sent)));
                ok = false;
                break;
            }
            session.Unacknowledged.insert(mid);
        }
        if (ok && !Loop_Until(handle, clock, limit.count(),
                              [&] { return session.Unacknowledged.empty() || session.Dropped; })) {
            error = QStringLiteral("%1 did not acknowledge every message").arg(broker);
            ok = false;
        }
        if (ok && !session.Unacknowledged.empty()) {
            error = QStringLiteral("%1 closed the connection before acknowledging every message").arg(broker);
            ok = false;
        }
        mosquitto_disconnect(handle);
        mosquitto_loop(handle, 100, 1);
    }
    mosquitto_destroy(handle);
    mosquitto_lib_cleanup();
    return ok;
}

} // namespace talvo::publish
