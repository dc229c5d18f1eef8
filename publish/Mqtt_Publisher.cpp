#include "publish/Mqtt_Publisher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include "controller/State_Json.h"

namespace talvo::publish {

namespace {

constexpr int Qos = 1;
// Job rows (and, apart, state intervals) that wait for the broker; the oldest go first when an
// outage lasts.
constexpr std::size_t Pending_Limit = 1000;
// How long a clean end waits for the broker to acknowledge the last words, for all controllers
// together.
constexpr std::chrono::seconds Last_Words_Wait{2};

struct Library {
    Library() { mosquitto_lib_init(); }
    ~Library() { mosquitto_lib_cleanup(); }
};

} // namespace

// Takes "host", "host:1884", "[::1]" and "[::1]:1884". host is written only on success, while port
// may have changed when the result is false.
bool Parse_Broker(const QString& text, std::string& host, int& port) {
    QString h = text;
    QString p;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        // For "[::1]:1884" the bracket closes at index 4, so h is "::1", rest is ":1884" and p
        // becomes "1884".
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
        // Another colon before the last one means an IPv6 address without brackets, where the port
        // could not be told from the address: "::1" is refused here.
        if (h.contains(QLatin1Char(':')))
            return false;
    }
    if (h.isEmpty() || h.contains(QLatin1Char(' ')))
        return false;
    port = 1883;
    // p is null only when no port was written, and 1883, the usual MQTT port, then stands. In
    // "host:" p is empty but not null, so toInt fails and the text is refused.
    if (!p.isNull()) {
        bool ok = false;
        port = p.toInt(&ok);
        if (!ok || port < 1 || port > 65535)
            return false;
    }
    host = h.toStdString();
    return true;
}

// Returns the first problem found as words for the user; an empty result means the prefix can be
// used, which is what Is_Topic_Prefix tests.
QString Topic_Prefix_Problem(const QString& prefix) {
    if (prefix.isEmpty())
        return QStringLiteral("the prefix is empty");
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')) || prefix.contains(QChar(0)))
        return QStringLiteral("'+', '#' and zero bytes are not allowed in a topic");
    if (prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/')))
        return QStringLiteral("a '/' at either end leaves an empty topic level");
    // Topics beginning with '$' belong to the broker ($SYS/...): it takes no publications there.
    if (prefix.startsWith(QLatin1Char('$')))
        return QStringLiteral("topics beginning with '$' belong to the broker");
    // Counted in UTF-8 bytes, as MQTT does, so a letter such as "é" counts as two.
    if (prefix.toUtf8().size() > Longest_Topic_Prefix)
        return QStringLiteral("longer than %1 bytes, the topics would be longer than MQTT allows")
            .arg(Longest_Topic_Prefix);
    return {};
}

bool Is_Topic_Prefix(const QString& prefix) {
    return Topic_Prefix_Problem(prefix).isEmpty();
}

// Changes only "online" and "time"; the other fields keep what was last known of the machine.
QByteArray Offline_State(const QByteArray& state_json) {
    QJsonObject o = QJsonDocument::fromJson(state_json).object();
    // Text that is not a JSON object, such as the empty state before the first publication, gives
    // an empty result, which the caller takes as nothing to send.
    if (o.isEmpty())
        return {};
    o.insert(QStringLiteral("online"), false);
    o.insert(QStringLiteral("time"), Utc_Now_Text());
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QJsonObject State_Interval_Json(const State_Interval& interval, const QString& address,
                                const QString& machine) {
    // As the state log writes its times: local, with the offset and the milliseconds.
    const auto time = [](const QDateTime& t) {
        QString text = Iso_Local_Time(t);
        if (!text.isEmpty())
            text.insert(19, QStringLiteral(".%1").arg(t.time().msec(), 3, 10, QLatin1Char('0')));
        return text;
    };
    // The length is given in seconds with a fraction: 1500 ms is written as 1.5.
    QJsonObject o{{QStringLiteral("start"), time(interval.Start)},
                  {QStringLiteral("end"), time(interval.End)},
                  {QStringLiteral("controller"), interval.Controller},
                  {QStringLiteral("state"), interval.State},
                  {QStringLiteral("seconds"), static_cast<double>(interval.Milliseconds()) / 1000.0},
                  {QStringLiteral("program"), interval.Program},
                  {QStringLiteral("address"), address}};
    if (!machine.isEmpty())
        o.insert(QStringLiteral("machine"), machine);
    return o;
}

class Mqtt_Publisher::Client {
  public:
    Client(Mqtt_Publisher& owner, const QString& controller) : Owner(owner) {
        const QString base = owner.Options.Prefix + QLatin1Char('/') + controller + QLatin1Char('/');
        State_Topic = (base + QStringLiteral("state")).toStdString();
        Online_Topic = (base + QStringLiteral("online")).toStdString();
        Jobs_Topic = (base + QStringLiteral("jobs")).toStdString();
        States_Topic = (base + QStringLiteral("states")).toStdString();
        const std::string id = QStringLiteral("talvo-%1-%2")
                                   .arg(QCoreApplication::applicationPid())
                                   .arg(controller)
                                   .toStdString();
        Handle = mosquitto_new(id.c_str(), true, this);
        if (!Handle)
            return;
        // MQTT 5: a broker that refuses a publication says so in its acknowledgement.
        mosquitto_int_option(Handle, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        static constexpr char Offline[] = "false";
        if (const int rc =
                mosquitto_will_set(Handle, Online_Topic.c_str(), sizeof(Offline) - 1, Offline, Qos, true);
            rc != MOSQ_ERR_SUCCESS)
            Owner.Publish_Refused(QStringLiteral("the last will: ") +
                                  QString::fromUtf8(mosquitto_strerror(rc)));
        mosquitto_publish_v5_callback_set(
            Handle, [](mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
                auto* client = static_cast<Client*>(self);
                if (reason >= MQTT_RC_UNSPECIFIED)
                    client->Owner.Publish_Refused(QString::fromUtf8(mosquitto_reason_string(reason)));
                client->Acknowledged(mid);
            });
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
        Say_Offline();
        Await_Last_Words(std::chrono::steady_clock::now() + Last_Words_Wait);
        bool was_up = false;
        {
            std::lock_guard lock(Guard);
            was_up = Up;
        }
        mosquitto_disconnect(Handle);
        // A thread waiting out a reconnect delay is ended at once; a connected one sends what is
        // queued and leaves on the disconnect.
        mosquitto_loop_stop(Handle, !was_up);
        mosquitto_destroy(Handle);
    }

    // The retained state must not go on saying online after a clean end. Once disconnecting, the
    // library takes an acknowledgement that arrives as a protocol error and drops the connection
    // with what is still queued (the broker then sends the will instead), so the end waits for
    // these to be acknowledged before it disconnects.
    void Say_Offline() {
        std::lock_guard lock(Guard);
        if (!Handle || Closing)
            return;
        Closing = true;
        if (!Up)
            return;
        if (const QByteArray offline = Offline_State(Last_State); !offline.isEmpty())
            Send_Locked(State_Topic, offline, true, &Last_Words);
        Online = false;
        Send_Locked(Online_Topic, QByteArrayLiteral("false"), true, &Last_Words);
    }

    void Await_Last_Words(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(Guard);
        Words_Acknowledged.wait_until(lock, deadline, [this] { return Last_Words.empty() || !Up; });
    }

    void Publish_State(const QByteArray& json, bool online) {
        std::lock_guard lock(Guard);
        // Kept even while the connection is down. States that arrive during an outage replace each
        // other, and only the latest is sent on reconnecting.
        Last_State = json;
        // The online topic is retained, so it is sent for the first value and after a change; the
        // state is sent on every call.
        const bool online_changed = !Online_Known || Online != online;
        Online = online;
        Online_Known = true;
        if (!Up)
            return;
        if (online_changed)
            Send_Online_Locked();
        Send_Locked(State_Topic, Last_State, true);
    }

    void Publish_Job(const QByteArray& json) { Publish_Queued(Jobs_Topic, Pending_Jobs, json); }
    void Publish_Interval(const QByteArray& json) { Publish_Queued(States_Topic, Pending_Intervals, json); }

    void Publish_Retained(std::vector<Mqtt_Message> messages) {
        std::lock_guard lock(Guard);
        // The new set replaces the old one and is kept for later connections and birth messages.
        Extras = std::move(messages);
        if (Up)
            Send_Extras_Locked();
    }

  private:
    // Network thread.
    void Connected(int rc) {
        // The broker answered but refused. Up stays false, so the queues remain for a later
        // connection.
        if (rc != 0) {
            Owner.Connection_Lost(QString::fromUtf8(mosquitto_reason_string(rc)));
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
            // A row leaves the queue only after Send_Locked has taken it. When the connection
            // drops halfway, the loop stops and the rest waits in order. A row refused for another
            // reason counts as taken, so it cannot block those behind it.
            while (!Pending_Jobs.empty() && Send_Locked(Jobs_Topic, Pending_Jobs.front(), false))
                Pending_Jobs.pop_front();
            while (!Pending_Intervals.empty() && Send_Locked(States_Topic, Pending_Intervals.front(), false))
                Pending_Intervals.pop_front();
            Send_Extras_Locked();
        }
        // Subscriptions end with the session, so each connection makes its own.
        if (!Owner.Options.Birth_Topic.empty())
            mosquitto_subscribe(Handle, nullptr, Owner.Options.Birth_Topic.c_str(), Qos);
        // Called after Guard is released, so that reporting does not hold up a thread that wants
        // to publish.
        Owner.Connection_Made();
    }

    void Disconnected(int rc) {
        bool closing = false;
        {
            std::lock_guard lock(Guard);
            Up = false;
            closing = Closing;
        }
        Words_Acknowledged.notify_all();
        if (!closing && rc != 0)
            Owner.Connection_Lost(QString::fromUtf8(mosquitto_strerror(rc)));
    }

    // Network thread.
    void Acknowledged(int mid) {
        {
            std::lock_guard lock(Guard);
            std::erase(Last_Words, mid);
        }
        Words_Acknowledged.notify_all();
    }

    // Network thread.
    void Message(const mosquitto_message* message) {
        // The payload has no closing zero, so it is compared by its length. Any other text on the
        // birth topic, such as "offline", is ignored.
        if (Owner.Options.Birth_Topic != message->topic ||
            QByteArray(static_cast<const char*>(message->payload), message->payloadlen) != "online")
            return;
        std::lock_guard lock(Guard);
        if (Up)
            Send_Extras_Locked();
    }

    // Not retained: kept while the broker is away, and sent in order when it is back.
    void Publish_Queued(const std::string& topic, std::deque<QByteArray>& pending, const QByteArray& json) {
        std::lock_guard lock(Guard);
        if (!Up) {
            pending.push_back(json);
            // At the limit each new row pushes out the oldest: with 1000 waiting, the next one
            // drops the first.
            while (pending.size() > Pending_Limit)
                pending.pop_front();
            return;
        }
        if (!Send_Locked(topic, json, false))
            pending.push_back(json); // the connection dropped just now: sent again on reconnecting
    }

    void Send_Extras_Locked() {
        // The results can be ignored: Extras keeps its messages, so what a dropped connection
        // missed goes out on the next one.
        for (const Mqtt_Message& m : Extras)
            Send_Locked(m.Topic, m.Payload, true);
    }

    void Send_Online_Locked() {
        Send_Locked(Online_Topic, Online ? QByteArrayLiteral("true") : QByteArrayLiteral("false"), true);
    }

    // False when the connection is down (the caller keeps what must not be lost); any other
    // failure is reported: it would fail again on every try.
    bool Send_Locked(const std::string& topic, const QByteArray& payload, bool retain,
                     std::vector<int>* awaited = nullptr) {
        int mid = 0;
        const int rc = mosquitto_publish(Handle, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                         payload.constData(), Qos, retain);
        if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST)
            return false;
        if (rc != MOSQ_ERR_SUCCESS)
            Owner.Publish_Refused(QString::fromUtf8(mosquitto_strerror(rc)));
        else if (awaited)
            awaited->push_back(mid);
        return true;
    }

    Mqtt_Publisher& Owner;
    mosquitto* Handle = nullptr;
    std::string State_Topic;
    std::string Online_Topic;
    std::string Jobs_Topic;
    std::string States_Topic;
    mutable std::mutex Guard;
    std::condition_variable Words_Acknowledged;
    std::vector<int> Last_Words; // message ids of the clean end's publications not yet acknowledged
    bool Up = false;
    bool Closing = false;
    bool Online = false;
    // False until the first Publish_State, so that a connection made earlier does not publish an
    // online value nobody has given.
    bool Online_Known = false;
    QByteArray Last_State;
    std::deque<QByteArray> Pending_Jobs;
    std::deque<QByteArray> Pending_Intervals;
    std::vector<Mqtt_Message> Extras;
};

Mqtt_Publisher::Mqtt_Publisher(Mqtt_Options options, std::function<void(const QString&)> problem)
    : Options(std::move(options)), Problem(std::move(problem)) {
    // Initialised once for the process's life: a later publisher must find it ready.
    static Library library;
}

Mqtt_Publisher::~Mqtt_Publisher() {
    // Every controller's last words go out first, so that a slow broker costs one wait, not one
    // per controller.
    for (auto& [name, client] : Clients)
        client->Say_Offline();
    const auto deadline = std::chrono::steady_clock::now() + Last_Words_Wait;
    for (auto& [name, client] : Clients)
        client->Await_Last_Words(deadline);
    Clients.clear();
}

void Mqtt_Publisher::Publish_State(const QString& controller, const QByteArray& state_json, bool online) {
    // The lookup inserts a null pointer for a new controller, which is then replaced by a client
    // that starts connecting in the background. Clients has no lock of its own here, so these
    // methods and Forget belong on one thread; the network threads do not touch the map.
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

void Mqtt_Publisher::Publish_Interval(const QString& controller, const QByteArray& interval_json) {
    auto& client = Clients[controller];
    if (!client)
        client = std::make_unique<Client>(*this, controller);
    client->Publish_Interval(interval_json);
}

void Mqtt_Publisher::Publish_Retained(const QString& controller, std::vector<Mqtt_Message> messages) {
    auto& client = Clients[controller];
    if (!client)
        client = std::make_unique<Client>(*this, controller);
    client->Publish_Retained(std::move(messages));
}

void Mqtt_Publisher::Forget(const QString& controller) {
    // Erasing runs the client's destructor, which publishes the offline state if connected and
    // waits for the network thread. Rows still queued for an absent broker are lost. A later
    // publication for this controller makes a new client.
    Clients.erase(controller);
}

void Mqtt_Publisher::Connection_Lost(const QString& why) {
    // The clients share this flag because they share the broker: with three controllers, one
    // outage is told once, and the first client to reconnect ends it.
    Tell_Once(Outage, true,
              QStringLiteral("cannot be reached (%1); monitoring goes on, reconnecting").arg(why));
}

void Mqtt_Publisher::Publish_Refused(const QString& why) {
    // No call here sets this flag back to false, so refusals after the first are not told.
    Tell_Once(Refusal_Told, true,
              QStringLiteral("refuses what is published (%1); monitoring goes on").arg(why));
}

void Mqtt_Publisher::Connection_Made() {
    Tell_Once(Outage, false, QStringLiteral("reached again"));
}

void Mqtt_Publisher::Tell_Once(std::atomic<bool>& flag, bool to, const QString& what) {
    std::lock_guard lock(Report_Guard);
    // exchange returns the previous value, so an equal one means the condition was already told.
    // Losses from three clients followed by two reconnections give two messages: one for the first
    // loss, one for the first reconnection.
    if (flag.exchange(to) == to)
        return;
    // Runs with the report lock held, at times on a network thread and, for a refusal found while
    // sending, with the client's Guard held too. The callback must therefore not publish through
    // this object, or it could wait for a lock its own thread holds.
    if (Problem)
        Problem(QStringLiteral("MQTT broker %1:%2 %3")
                    .arg(QString::fromStdString(Options.Host), QString::number(Options.Port), what));
}

} // namespace talvo::publish
