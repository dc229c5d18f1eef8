#pragma once
// Follows the controllers that `talvo watch --mqtt` processes publish: subscribes to
// PREFIX/+/state, PREFIX/+/online, PREFIX/+/jobs and PREFIX/+/states (QoS 1) over libmosquitto.
// The library's network thread receives; every message is handed to the receiver's thread through
// its event loop, so a slow or absent broker never blocks it. A lost broker is reconnected with
// back-off and the subscriptions are made again (the retained states come back with them).

#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "publish/Mqtt_Publisher.h"

namespace talvo::publish {

struct Mqtt_Topics_Handler {
    // controller: the topic level after the prefix ("K4-1234"); payload as received.
    std::function<void(const QString& controller, const QByteArray& payload)> State;
    std::function<void(const QString& controller, bool online)> Online;
    std::function<void(const QString& controller, const QByteArray& payload)> Job;
    std::function<void(const QString& controller, const QByteArray& payload)> Interval;
    // Told once when the broker cannot be reached and once when it is back.
    std::function<void(const QString& text)> Problem;
};

class Mqtt_Subscriber {
  public:
    // The handlers run on receiver's thread.
    Mqtt_Subscriber(Mqtt_Options options, QObject* receiver, Mqtt_Topics_Handler handler);
    ~Mqtt_Subscriber();
    Mqtt_Subscriber(const Mqtt_Subscriber&) = delete;
    Mqtt_Subscriber& operator=(const Mqtt_Subscriber&) = delete;

  private:
    class Connection;
    std::unique_ptr<Connection> Client;
};

} // namespace talvo::publish
