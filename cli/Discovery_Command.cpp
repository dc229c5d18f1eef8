// `talvo discovery --remove`: takes controllers out of Home Assistant by clearing the retained
// discovery configs that `talvo watch --discovery` leaves on the broker.
#include <set>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "publish/Discovery.h"
#include "publish/Mqtt_Once.h"

namespace talvo::cli {

QString Check_Discovery_Command(Options& o, const QStringList& positional) {
    if (!o.Remove)
        return QStringLiteral("discovery: --remove is missing (the only action)");
    if (o.Mqtt.isEmpty())
        return QStringLiteral("discovery: --mqtt HOST[:PORT] is missing");
    std::string host;
    int port = 0;
    if (!publish::Parse_Broker(o.Mqtt, host, port))
        return QStringLiteral("--mqtt: '%1' is not HOST or HOST:PORT").arg(o.Mqtt);
    if (o.Discovery_Prefix.isNull())
        o.Discovery_Prefix = QStringLiteral("homeassistant");
    if (!publish::Is_Topic_Prefix(o.Discovery_Prefix))
        return QStringLiteral("--discovery-prefix: '%1' is not a topic prefix").arg(o.Discovery_Prefix);
    if (positional.isEmpty())
        return QStringLiteral("discovery: the controller (K4-1234 or K5-7000) is missing");
    std::set<QString> seen;
    for (const QString& c : positional) {
        if (!publish::Is_Controller_Name(c))
            return QStringLiteral("'%1' is not a controller's name such as K4-1234").arg(c);
        if (seen.insert(c).second)
            o.Controllers << c;
    }
    return {};
}

QString Discovery_Help_Text() {
    return QStringLiteral(
        "Usage: talvo discovery --remove CONTROLLER... --mqtt HOST[:PORT] [--discovery-prefix PREFIX]\n"
        "Removes controllers (K4-1234, K5-7000) from Home Assistant: clears the retained discovery\n"
        "configs that 'talvo watch --discovery' sent, so their entities and devices go away. Stop the\n"
        "watch for these controllers first, or it sends them again when Home Assistant restarts.\n"
        "--discovery-prefix PREFIX  the discovery prefix, default homeassistant\n"
        "Exit code: 0 removed; 64 usage; 69 the broker cannot be reached or did not acknowledge.\n");
}

int Run_Discovery(const Options& options) {
    publish::Mqtt_Options mqtt;
    publish::Parse_Broker(options.Mqtt, mqtt.Host, mqtt.Port);
    std::vector<publish::Mqtt_Message> clear;
    for (const QString& controller : options.Controllers)
        for (std::string& topic : publish::Discovery_Topics(controller, options.Discovery_Prefix))
            clear.push_back({std::move(topic), QByteArray()});
    QString error;
    if (!publish::Publish_Retained_Once(mqtt, clear, error)) {
        Print_Error(error);
        return Exit_No_Answer;
    }
    for (const QString& controller : options.Controllers)
        Print_Out(QStringLiteral("%1: removed from %2\n").arg(controller, options.Discovery_Prefix));
    return Exit_Ok;
}

} // namespace talvo::cli
