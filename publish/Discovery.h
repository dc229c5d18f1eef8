#pragma once
// Home Assistant MQTT discovery: the retained config messages that make each identified
// controller a device with its entities. Every entity reads the state topic the publisher keeps
// (PREFIX/<controller>/state) through a value template and takes PREFIX/<controller>/online as
// its availability, so discovery adds no topics of its own beside the configs.

#include <map>
#include <string>
#include <vector>

#include <QString>

#include "controller/State_Json.h"
#include "publish/Mqtt_Publisher.h"

namespace talvo::publish {

struct Discovery_Options {
    QString Prefix = QStringLiteral("homeassistant"); // the discovery prefix
    QString Topic_Prefix = QStringLiteral("talvo");   // where the state and online topics are
    QString Origin_Version;                           // this program's version, for "origin"
};

// <discovery prefix>/status: where Home Assistant says "online" when it (re)starts.
std::string Discovery_Birth_Topic(const QString& discovery_prefix);

// The config messages of an identified controller, one per entity. machine_name names the
// device when known; otherwise the controller's name does.
std::vector<Mqtt_Message> Discovery_Configs(const Controller_State& state, const QString& machine_name,
                                            const Discovery_Options& options);

// The config topics of a controller's entities, the same ones Discovery_Configs fills.
std::vector<std::string> Discovery_Topics(const QString& controller, const QString& discovery_prefix);

// "K4-1234" / "K5-7000": a controller's name as the publisher uses it in topics.
bool Is_Controller_Name(const QString& text);

// Sends a controller's configs through the publisher once it has identified itself, and again
// when its identity reads differently; the publisher keeps them for reconnections and birth
// messages.
class Discovery_Announcer {
  public:
    Discovery_Announcer(Mqtt_Publisher& publisher, Discovery_Options options);
    // machine_name: the user's name for the machine (the device's name), or empty.
    void Offer(const Controller_State& state, const QString& machine_name = {});

  private:
    Mqtt_Publisher& Publisher;
    Discovery_Options Options;
    std::map<QString, QByteArray> Sent; // controller → the identity its configs describe
};

} // namespace talvo::publish
