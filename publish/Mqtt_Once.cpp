/*
 * Runs a complete MQTT session on the calling thread and blocks until it is over.
 * Publish_Retained_Once owns the client and the Session that the library's callbacks fill in;
 * Publish_All takes the steps, and Loop_Until drives the library while it waits for the Session to
 * change. One clock, started before connecting, covers the whole exchange, so time spent on the
 * connection is taken from the time left for acknowledgements.
 */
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
    // After the answer, 0 means accepted and a positive value is the broker's reason for refusing.
    int Connack = -1; // -1 until the broker answers the connection
    bool Dropped = false;
    // Ids of messages handed over and not yet acknowledged. At QoS 1 the publish callback runs
    // when the acknowledgement arrives, and takes the id out.
    std::set<int> Unacknowledged;
};

QString Network_Error(int rc) {
    // errno holds the reason only until another call changes it, so this has to follow the failed
    // call directly.
    return QString::fromUtf8(rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc));
}

// Runs the client's loop until done(); otherwise why not: the time ran out or the connection failed.
template <typename Done>
bool Loop_Until(mosquitto* handle, const QElapsedTimer& clock, qint64 limit_ms, Done done, QString& why) {
    // The condition is tested before the clock, so a wait that has just been met succeeds even
    // when the time is up.
    while (!done()) {
        if (clock.elapsed() >= limit_ms) {
            why = QStringLiteral("no answer within %1 s").arg(static_cast<double>(limit_ms) / 1000.0);
            return false;
        }
        // One pass waits up to 100 ms, so the limit can be passed by about that much. done() is
        // asked again after an error because a callback in the same pass may have met the
        // condition, such as Dropped; the caller then gives the reason from the session.
        if (const int rc = mosquitto_loop(handle, 100, 1); rc != MOSQ_ERR_SUCCESS && !done()) {
            why = Network_Error(rc);
            return false;
        }
    }
    return true;
}

bool Publish_All(mosquitto* handle, Session& session, const std::vector<Mqtt_Message>& messages,
                 const QElapsedTimer& clock, qint64 limit_ms, QString& why) {
    // The connection is not waited for on its own: a non-blocking connect keeps the time limit.
    if (!Loop_Until(
            handle, clock, limit_ms, [&] { return session.Connack >= 0 || session.Dropped; }, why))
        return false;
    // Still -1 here means the connection was dropped before the broker answered.
    if (session.Connack != 0) {
        why = session.Connack > 0 ? QString::fromUtf8(mosquitto_connack_string(session.Connack))
                                  : QStringLiteral("connection closed");
        return false;
    }
    for (const Mqtt_Message& m : messages) {
        int mid = 0;
        // QoS 1 and retained. An empty payload is sent with length 0, which makes the broker
        // delete the message retained on that topic.
        const int rc = mosquitto_publish(handle, &mid, m.Topic.c_str(), static_cast<int>(m.Payload.size()),
                                         m.Payload.isEmpty() ? nullptr : m.Payload.constData(), 1, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = Network_Error(rc);
            return false;
        }
        // Inserting after the publish call is early enough: an acknowledgement is only handled
        // inside mosquitto_loop, which runs next in the wait below.
        session.Unacknowledged.insert(mid);
    }
    if (!Loop_Until(
            handle, clock, limit_ms, [&] { return session.Unacknowledged.empty() || session.Dropped; }, why))
        return false;
    // The wait also ends when the connection drops, so ids still in the set mean that delivery is
    // not confirmed.
    if (!session.Unacknowledged.empty()) {
        why = QStringLiteral("connection closed before every message was acknowledged");
        return false;
    }
    return true;
}

} // namespace

bool Publish_Retained_Once(const Mqtt_Options& options, const std::vector<Mqtt_Message>& messages,
                           QString& error, std::chrono::milliseconds limit) {
    // Reference-counted by the library, so a publisher in the same process is not disturbed.
    mosquitto_lib_init();
    // The client keeps a pointer to this for its callbacks, so it must live until
    // mosquitto_destroy.
    Session session;
    // A broker closes the older of two connections with the same client id. The process id and the
    // ending keep this one apart from other processes and from the publisher's clients.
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

    QElapsedTimer clock;
    clock.start();
    QString why;
    bool ok = false;
    if (const int rc =
            mosquitto_connect_async(handle, options.Host.c_str(), options.Port, options.Keep_Alive_S);
        rc != MOSQ_ERR_SUCCESS) {
        why = Network_Error(rc);
    } else {
        ok = Publish_All(handle, session, messages, clock, limit.count(), why);
        mosquitto_disconnect(handle);
        // One more pass lets the disconnect go out and its callback run. The outcome is already in
        // ok and does not change.
        mosquitto_loop(handle, 100, 1);
    }
    mosquitto_destroy(handle);
    mosquitto_lib_cleanup();
    // error is written only on failure. The wording depends on how far the session got: once the
    // connection was accepted, the broker was reached but did not take everything.
    if (!ok)
        error = QStringLiteral("MQTT broker %1:%2 %3 (%4)")
                    .arg(QString::fromStdString(options.Host))
                    .arg(options.Port)
                    .arg(session.Connack == 0 ? QStringLiteral("did not take every message")
                                              : QStringLiteral("cannot be reached"),
                         why);
    return ok;
}

} // namespace talvo::publish
