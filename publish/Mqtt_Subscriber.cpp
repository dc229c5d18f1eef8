/*
 * Keeps one libmosquitto session and turns its callbacks into handler calls on another object's
 * thread. The constructor starts the library's network thread and then asks for a connection. On
 * that thread Connected subscribes, Received splits each topic into controller and leaf, and
 * Report turns changes of reachability into problem texts. Handler calls leave through Deliver,
 * which queues them on the receiver's event loop, so they need that loop to run.
 */
#include "publish/Mqtt_Subscriber.h"

#include <atomic>
#include <string>

#include <QCoreApplication>

#include <mosquitto.h>

namespace talvo::publish {

class Mqtt_Subscriber::Connection {
  public:
    // The receiver is held as a plain pointer and used from the network thread, so it must outlive
    // this object.
    Connection(Mqtt_Options options, QObject* receiver, Mqtt_Topics_Handler handler)
        : Options(std::move(options)), Receiver(receiver),
          Handler(std::make_shared<const Mqtt_Topics_Handler>(std::move(handler))) {
        mosquitto_lib_init();
        const std::string id =
            QStringLiteral("talvo-dashboard-%1").arg(QCoreApplication::applicationPid()).toStdString();
        // A session the broker keeps across reconnections, with QoS 1: rows and intervals published
        // while this one reconnects are delivered when it is back (a broker that restarts must
        // keep its sessions too, with persistence).
        Handle = mosquitto_new(id.c_str(), false, this);
        // Without a handle no thread starts and nothing is reported; the destructor then only
        // undoes mosquitto_lib_init.
        if (!Handle)
            return;
        mosquitto_int_option(Handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_reconnect_delay_set(Handle, static_cast<unsigned>(Options.Reconnect_Min_S),
                                      static_cast<unsigned>(Options.Reconnect_Max_S), true);
        // The library hands back the pointer given to mosquitto_new as self, which is how these
        // captureless lambdas find the object.
        mosquitto_connect_callback_set(
            Handle, [](mosquitto*, void* self, int rc) { static_cast<Connection*>(self)->Connected(rc); });
        mosquitto_disconnect_callback_set(
            Handle, [](mosquitto*, void* self, int rc) { static_cast<Connection*>(self)->Disconnected(rc); });
        mosquitto_message_callback_set(Handle, [](mosquitto*, void* self, const mosquitto_message* m) {
            static_cast<Connection*>(self)->Received(m);
        });
        // The thread first: it retries a broker that is not there yet.
        mosquitto_loop_start(Handle);
        const int rc =
            mosquitto_connect_async(Handle, Options.Host.c_str(), Options.Port, Options.Keep_Alive_S);
        // MOSQ_ERR_ERRNO stands for a system-level failure, such as a refused connection, and is
        // not reported here; other codes, such as invalid arguments, are.
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO)
            Report(false, QString::fromUtf8(mosquitto_strerror(rc)));
    }

    ~Connection() {
        if (Handle) {
            // Set before the disconnect, so that the callback it causes reports no outage. The
            // thread must have ended before the handle is destroyed, since its callbacks use both
            // the handle and this object.
            Closing = true;
            mosquitto_disconnect(Handle);
            mosquitto_loop_stop(Handle, true);
            mosquitto_destroy(Handle);
        }
        mosquitto_lib_cleanup();
    }

  private:
    // Network thread from here on.
    void Connected(int rc) {
        if (rc != 0) {
            Report(false, QString::fromUtf8(mosquitto_connack_string(rc)));
            return;
        }
        // Subscribing here rather than in the constructor repeats it after every successful
        // connection.
        for (const char* leaf : {"state", "online", "jobs", "states"}) {
            const std::string topic =
                (Options.Prefix + QStringLiteral("/+/") + QLatin1String(leaf)).toStdString();
            mosquitto_subscribe(Handle, nullptr, topic.c_str(), 1);
        }
        Report(true, {});
    }

    void Disconnected(int rc) {
        if (!Closing && rc != 0)
            Report(false, QString::fromUtf8(mosquitto_strerror(rc)));
    }

    void Received(const mosquitto_message* m) {
        if (!m || !m->topic)
            return;
        const QString topic = QString::fromUtf8(m->topic);
        const QString head = Options.Prefix + QLatin1Char('/');
        if (!topic.startsWith(head))
            return;
        // With prefix "talvo", "talvo/K4-1234/state" leaves "K4-1234/state" and so two levels; a
        // deeper or shorter topic is ignored.
        const QStringList levels = topic.mid(head.size()).split(QLatin1Char('/'));
        if (levels.size() != 2 || levels[0].isEmpty())
            return;
        const QString controller = levels[0];
        const QString leaf = levels[1];
        // Copies the bytes, because the library frees the message once the callback returns.
        QByteArray payload(static_cast<const char*>(m->payload), m->payloadlen);
        // The handlers travel with the message, so one still queued when this ends is safe.
        Deliver([handler = Handler, controller, leaf, payload] {
            // An empty state or online payload, which is how MQTT clears a retained message, is
            // skipped; an empty job or interval is passed on. Online compares exactly, so "True"
            // or "1" counts as offline.
            if (leaf == QLatin1String("state") && handler->State && !payload.isEmpty())
                handler->State(controller, payload);
            else if (leaf == QLatin1String("online") && handler->Online && !payload.isEmpty())
                handler->Online(controller, payload.trimmed() == "true");
            else if (leaf == QLatin1String("jobs") && handler->Job)
                handler->Job(controller, payload);
            else if (leaf == QLatin1String("states") && handler->Interval)
                handler->Interval(controller, payload);
        });
    }

    // The exchange stores the new condition and yields the old one. Outage starts false, so a
    // first connection that succeeds is silent, while down, down, up gives two messages.
    void Report(bool up, const QString& why) {
        // Once per outage, and once when it ends.
        if (Outage.exchange(!up) == !up)
            return;
        const QString text = up ? QStringLiteral("MQTT broker %1:%2 reached again")
                                : QStringLiteral("MQTT broker %1:%2 cannot be reached (%3); reconnecting");
        QString message = text.arg(QString::fromStdString(Options.Host)).arg(Options.Port);
        if (!up)
            message = message.arg(why);
        Deliver([handler = Handler, message] {
            if (handler->Problem)
                handler->Problem(message);
        });
    }

    template <typename F> void Deliver(F&& work) {
        QMetaObject::invokeMethod(Receiver, std::forward<F>(work), Qt::QueuedConnection);
    }

    Mqtt_Options Options;
    QObject* Receiver;
    std::shared_ptr<const Mqtt_Topics_Handler> Handler;
    mosquitto* Handle = nullptr;
    // Written by the destroying thread and read on the network thread, hence atomic.
    std::atomic<bool> Closing{false};
    std::atomic<bool> Outage{false};
};

Mqtt_Subscriber::Mqtt_Subscriber(Mqtt_Options options, QObject* receiver, Mqtt_Topics_Handler handler)
    : Client(std::make_unique<Connection>(std::move(options), receiver, std::move(handler))) {}

// Defined here because unique_ptr needs the complete Connection type to delete it.
Mqtt_Subscriber::~Mqtt_Subscriber() = default;

} // namespace talvo::publish
