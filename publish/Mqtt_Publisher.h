#pragma once
// Publishes controllers to an MQTT broker over libmosquitto: the retained state JSON on
// PREFIX/<controller>/state, PREFIX/<controller>/online retained "true"/"false" (and "false" by
// the broker's last will when this process dies), job rows on PREFIX/<controller>/jobs and
// finished state intervals on PREFIX/<controller>/states.
//
// One broker connection per controller, because a last will covers one topic. Each runs on a
// network thread of the library, so a slow or absent broker never holds up monitoring; a lost
// broker is reconnected with back-off, and the latest state and online flag are sent again.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "monitor/State_Log.h"

namespace talvo::publish {

struct Mqtt_Options {
    std::string Host = "localhost";
    int Port = 1883;
    QString Prefix = QStringLiteral("talvo");
    int Keep_Alive_S = 30;
    int Reconnect_Min_S = 1;
    int Reconnect_Max_S = 16;
    // When set, every connection subscribes to it and sends its retained extras again whenever
    // "online" arrives there (a subscriber's birth message).
    std::string Birth_Topic;
};

struct Mqtt_Message {
    std::string Topic;
    QByteArray Payload;
};

// "HOST" or "HOST:PORT" (IPv6 literals in brackets); false when malformed.
bool Parse_Broker(const QString& text, std::string& host, int& port);
// An MQTT topic is at most 65535 bytes: room for "/<controller>/online" after the prefix, with
// the longest controller name ("K4--2147483648").
inline constexpr int Longest_Topic_Prefix = 65535 - static_cast<int>(sizeof("/K4--2147483648/online") - 1);
// Why a prefix cannot work (wildcards, a zero byte, empty levels at the ends, a '$' start that
// the broker keeps for itself, too long); empty when it can.
QString Topic_Prefix_Problem(const QString& prefix);
bool Is_Topic_Prefix(const QString& prefix);
// The state object with "online" false and the time now; empty when state_json is no object.
QByteArray Offline_State(const QByteArray& state_json);
// A finished state interval as the states topic carries it: the state log's row as an object
// ("start", "end" local with offset and milliseconds, "controller", "state", "seconds",
// "program", "address").
QJsonObject State_Interval_Json(const State_Interval& interval, const QString& address,
                                const QString& machine = {});

class Mqtt_Publisher {
  public:
    // problem: told once when the broker cannot be reached and once when it is back, and once
    // when it refuses a publication (or the last will); any thread.
    Mqtt_Publisher(Mqtt_Options options, std::function<void(const QString&)> problem);
    // Marks every controller offline (the retained state too) and disconnects cleanly.
    ~Mqtt_Publisher();
    Mqtt_Publisher(const Mqtt_Publisher&) = delete;
    Mqtt_Publisher& operator=(const Mqtt_Publisher&) = delete;

    // controller: "K4-1234". The first call for a controller opens its connection.
    void Publish_State(const QString& controller, const QByteArray& state_json, bool online);
    void Publish_Job(const QString& controller, const QByteArray& job_json);
    void Publish_Interval(const QString& controller, const QByteArray& interval_json);
    // Retained messages beside the state that belong to a controller (its discovery configs);
    // they replace the earlier ones and are sent again at every reconnection and birth message.
    void Publish_Retained(const QString& controller, std::vector<Mqtt_Message> messages);
    // A controller that will not be published any more (its address now answers with another name).
    void Forget(const QString& controller);

  private:
    class Client;
    friend class Client;
    void Connection_Lost(const QString& why);
    void Connection_Made();
    void Publish_Refused(const QString& why);
    // Says what once, when flag changes to to.
    void Tell_Once(std::atomic<bool>& flag, bool to, const QString& what);

    Mqtt_Options Options;
    std::function<void(const QString&)> Problem;
    std::map<QString, std::unique_ptr<Client>> Clients;
    std::atomic<bool> Outage{false};
    std::atomic<bool> Refusal_Told{false};
    std::mutex Report_Guard;
};

} // namespace talvo::publish
