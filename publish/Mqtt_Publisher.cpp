#include "publish/Mqtt_Publisher.h"

#include <deque>

#include <QCoreApplication>

#include <mosquitto.h>

namespace talvo::publish {

namespace {

constexpr int Qos = 1;
// Job rows that wait for the broker; the oldest go first when an outage lasts.
constexpr std::size_t Pending_Job_Limit = 1000;

struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

} // namespace

bool Parse_Broker(const QString& text, std::string& host, int& port) {
    QString h = text;
    QString p;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        h = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            p = rest.mid(1);
        }
    } else if (const qsizetype colon = text.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        h = text.left(colon);
        p = text.mid(colon + 1);
        if (h.contains(QLatin1Char(':')))
            return false;
    }
    if (h.isEmpty() || h.contains(QLatin1Char(' ')))
        return false;
    port = 1883;
    if (!p.isNull()) {
        bool ok = false;
        port = p.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return false;
    }
    host = h.toStdString();
    return true;
}

bool Is_Topic_Prefix(const QString& prefix) {
    return !prefix.isEmpty() && !prefix.contains(QLatin1Char('+')) && !prefix.contains(QLatin1Char('#')) &&
           !prefix.contains(QChar(0)) && !prefix.startsWith(QLatin1Char('/')) &&
           !prefix.endsWith(QLatin1Char('/'));
}

class Mqtt_Publisher::Client {
  public:
    Client(Mqtt_Publisher& owner, const QString& controller) : Owner(owner) {
        const QString base = owner.Options.Prefix + QLatin1Char('/') + controller + QLatin1Char('/');
        State_Topic = (base + QStringLiteral("state")).toStdString();
        Online_Topic = (base + QStringLiteral("online")).toStdString();
        Jobs_Topic = (base + QStringLiteral("jobs")).toStdString();
        const std::string id = QStringLiteral("talvo-%1-%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(controller)
                                   .toStdString();
        Handle = mosquitto_new(id.c_str(), true, this);
        if (!Handle)
            return;
        mosquitto_int_option(Handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        static constexpr char Offline[] = "false";
        mosquitto_will_set(Handle, Online_Topic.c_str(), sizeof(Offline) - 1, Offline, Qos, true);
        mosquitto_reconnect_delay_set(Handle, static_cast<unsigned>(owner.Options.Reconnect_Min_S),
                                      static_cast<unsigned>(owner.Options.Reconnect_Max_S), true);
        mosquitto_connect_callback_set(
            Handle, [](mosquitto*, void* self, int rc) { static_cast<Client*>(self)->Connected(rc); });
        mosquitto_disconnect_callback_set(
            Handle, [](mosquitto*, void* self, int rc) { static_cast<Client*>(self)->Disconnected(rc); });
        mosquitto_message_callback_set(Handle, [](mosquitto*, void* self, const mosquitto_message* message) {
            static_cast<Client*>(self)->Message(message);
        });
        // The network thread first, then the connection: it retries a broker that is not there
        // yet, which a connection made before the thread would not.
        mosquitto_loop_start(Handle);
        const int rc = mosquitto_connect_async(Handle, owner.Options.Host.c_str(), owner.Options.Port,
                                               owner.Options.Keep_Alive_S);
        if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO)
            Owner.Connection_Lost(QString::fromUtf8(mosquitto_strerror(rc)));
    }

    ~Client() {
        if (!Handle)
            return;
        bool was_up = false;
        {
            std::lock_guard lock(Guard);
            was_up = Up;
            Closing = true;
            if (Up) {
                static constexpr char Offline[] = "false";
                mosquitto_publish(Handle, nullptr, Online_Topic.c_str(), sizeof(Offline) - 1, Offline, Qos,
                                  true);
            }
        }
        mosquitto_disconnect(Handle);
        // A thread waiting out a reconnect delay is ended at once; a connected one sends what is
        // queued and leaves on the disconnect.
        mosquitto_loop_stop(Handle, !was_up);
        mosquitto_destroy(Handle);
    }

    void Publish_State(const QByteArray& json, bool online) {
        std::lock_guard lock(Guard);
        Last_State = json;
        const bool online_changed = !Online_Known || Online != online;
        Online = online;
        Online_Known = true;
        if (!Up)
            return;
        if (online_changed)
            Send_Online_Locked();
        Send_Locked(State_Topic, Last_State, true);
    }

    void Publish_Job(const QByteArray& json) {
        std::lock_guard lock(Guard);
        if (!Up) {
            Pending_Jobs.push_back(json);
            while (Pending_Jobs.size() > Pending_Job_Limit)
                Pending_Jobs.pop_front();
            return;
        }
        Send_Locked(Jobs_Topic, json, false);
    }

    void Publish_Retained(std::vector<Mqtt_Message> messages) {
        std::lock_guard lock(Guard);
        Extras = std::move(messages);
        if (Up)
            Send_Extras_Locked();
    }

  private:
    // Network thread.
    void Connected(int rc) {
        if (rc != 0) {
            Owner.Connection_Lost(QString::fromUtf8(mosquitto_connack_string(rc)));
            return;
        }
        {
            std::lock_guard lock(Guard);
            Up = true;
            // Retained values may be gone with a broker that restarted: send the latest again.
            if (Online_Known)
                Send_Online_Locked();
            if (!Last_State.isEmpty())
                Send_Locked(State_Topic, Last_State, true);
            for (const QByteArray& job : Pending_Jobs)
                Send_Locked(Jobs_Topic, job, false);
            Pending_Jobs.clear();
            Send_Extras_Locked();
        }
        // Subscriptions end with the session, so each connection makes its own.
        if (!Owner.Options.Birth_Topic.empty())
            mosquitto_subscribe(Handle, nullptr, Owner.Options.Birth_Topic.c_str(), Qos);
        Owner.Connection_Made();
    }

    void Disconnected(int rc) {
        bool closing = false;
        {
            std::lock_guard lock(Guard);
            Up = false;
            closing = Closing;
        }
        if (!closing && rc != 0)
            Owner.Connection_Lost(QString::fromUtf8(mosquitto_strerror(rc)));
    }

    // Network thread.
    void Message(const mosquitto_message* message) {
        if (Owner.Options.Birth_Topic != message->topic ||
            QByteArray(static_cast<const char*>(message->payload), message->payloadlen) != "online")
            return;
        std::lock_guard lock(Guard);
        if (Up)
            Send_Extras_Locked();
    }

    void Send_Extras_Locked() {
        for (const Mqtt_Message& m : Extras)
            Send_Locked(m.Topic, m.Payload, true);
    }

    void Send_Online_Locked() {
        Send_Locked(Online_Topic, Online ? QByteArrayLiteral("true") : QByteArrayLiteral("false"), true);
    }

    void Send_Locked(const std::string& topic, const QByteArray& payload, bool retain) {
        mosquitto_publish(Handle, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.constData(), Qos, retain);
    }

    Mqtt_Publisher& Owner;
    mosquitto* Handle = nullptr;
    std::string State_Topic;
    std::string Online_Topic;
    std::string Jobs_Topic;
    mutable std::mutex Guard;
    bool Up = false;
    bool Closing = false;
    bool Online = false;
    bool Online_Known = false;
    QByteArray Last_State;
    std::deque<QByteArray> Pending_Jobs;
    std::vector<Mqtt_Message> Extras;
};

Mqtt_Publisher::Mqtt_Publisher(Mqtt_Options options, std::function<void(const QString&)> problem)
    : Options(std::move(options)), Problem(std::move(problem)) {
    // Initialised once for the process's life: a later publisher must find it ready.
    static Library library;
}

Mqtt_Publisher::~Mqtt_Publisher() {
    Clients.clear();
}

void Mqtt_Publisher::Publish_State(const QString& controller, const QByteArray& state_json, bool online) {
    auto& client = Clients[controller];
    if (!client)
        client = std::make_unique<Client>(*this, controller);
    client->Publish_State(state_json, online);
}

void Mqtt_Publisher::Publish_Job(const QString& controller, const QByteArray& job_json) {
    auto& client = Clients[controller];
    if (!client)
        client = std::make_unique<Client>(*this, controller);
    client->Publish_Job(job_json);
}

void Mqtt_Publisher::Publish_Retained(const QString& controller, std::vector<Mqtt_Message> messages) {
    auto& client = Clients[controller];
    if (!client)
        client = std::make_unique<Client>(*this, controller);
    client->Publish_Retained(std::move(messages));
}

void Mqtt_Publisher::Forget(const QString& controller) {
    Clients.erase(controller);
}

void Mqtt_Publisher::Connection_Lost(const QString& why) {
    std::lock_guard lock(Report_Guard);
    if (Outage.exchange(true))
        return;
    if (Problem)
        Problem(QStringLiteral("MQTT broker %1:%2 cannot be reached (%3); monitoring goes on, reconnecting")
                    .arg(QString::fromStdString(Options.Host))
                    .arg(Options.Port)
                    .arg(why));
}

void Mqtt_Publisher::Connection_Made() {
    std::lock_guard lock(Report_Guard);
    if (!Outage.exchange(false))
        return;
    if (Problem)
        Problem(QStringLiteral("MQTT broker %1:%2 reached again")
                    .arg(QString::fromStdString(Options.Host))
                    .arg(Options.Port));
}

} // namespace talvo::publish
