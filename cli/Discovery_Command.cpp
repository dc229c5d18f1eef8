// `talvo discovery --remove`: takes controllers out of Home Assistant by clearing the retained
// discovery configs that `talvo watch --discovery` leaves on the broker.
#include <set>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "publish/Discovery.h"
#include "publish/Mqtt_Once.h"

namespace talvo::cli {

namespace {

// Checks the operands in order and stops at the first bad name. Controllers may then be partly
// filled, which does no harm since the error ends the parse.
QString Discovery_Operands(Discovery_Options& o, const QStringList& operands) {
    if (operands.isEmpty())
        return QStringLiteral("discovery: the controller (K4-1234 or K5-7000) is missing");
    std::set<QString> seen;
    for (const QString& c : operands) {
        if (!publish::Is_Controller_Name(c))
            return QStringLiteral("'%1' is not a controller's name such as K4-1234").arg(c);
        // insert() tells whether the name is new: "K4-1234 K5-7000 K4-1234" leaves two controllers
        // in the order given, so none is cleared or reported twice.
        if (seen.insert(c).second)
            o.Controllers << c;
    }
    return {};
}

} // namespace

Command_Spec<Discovery_Options> Discovery_Command_Spec() {
    Command_Spec<Discovery_Options> spec;
    spec.Doc.Name = QStringLiteral("discovery");
    spec.Doc.Summary = QStringLiteral("remove controllers from Home Assistant");
    spec.Doc.Operands = QStringLiteral("CONTROLLER...");
    spec.Doc.Description = QStringLiteral(
        "Removes controllers (K4-1234, K5-7000) from Home Assistant: clears the retained discovery\n"
        "configs that 'talvo watch --discovery' sent, so their entities and devices go away. Stop the\n"
        "watch for these controllers first, or it sends them again when Home Assistant restarts.\n");
    spec.Doc.Exit_Codes =
        QStringLiteral("0 removed; 64 usage; 69 the broker cannot be reached or did not acknowledge.");
    // --remove is the only action: asked for, so that the command never clears by mistake.
    spec.Doc.Required = QStringList{QStringLiteral("--remove"), QStringLiteral("--mqtt")};
    // Run_Discovery does not read Remove; the Required list above is what makes the flag
    // necessary.
    spec.Options.push_back(
        Flag("--remove", "clears the controllers' discovery configs", &Discovery_Options::Remove));
    // Only --mqtt is taken from the group, so --topic is an unknown option here. The topics to
    // clear are built from the discovery prefix.
    Add_Group(spec.Options, Mqtt_Group(), &Discovery_Options::Mqtt, {"--mqtt"});
    spec.Options.push_back({{QStringLiteral("--discovery-prefix"),
                             QStringLiteral("PREFIX"),
                             QStringLiteral("the discovery prefix, default homeassistant"),
                             Arity::Value,
                             {}},
                            [](Discovery_Options& o, const QString& value) {
                                o.Discovery_Prefix = value;
                                return Topic_Prefix_Error(QStringLiteral("--discovery-prefix"), value);
                            }});
    // spec.Check stays unset, which Parse_With allows: no options here depend on each other.
    spec.Operands = Discovery_Operands;
    spec.Run = Run_Discovery;
    return spec;
}

// Gathers the topics of all controllers first and sends them in one call, so there is one result
// for the whole list.
int Run_Discovery(const Discovery_Options& options) {
    publish::Mqtt_Options mqtt;
    // The result can be ignored: --mqtt is required, and Broker_Error has passed its value through
    // the same parser.
    publish::Parse_Broker(options.Mqtt.Broker, mqtt.Host, mqtt.Port);
    std::vector<publish::Mqtt_Message> clear;
    // In MQTT a retained message with an empty payload deletes the one the broker holds for that
    // topic, so the empty QByteArray is what does the removing.
    for (const QString& controller : options.Controllers)
        for (std::string& topic : publish::Discovery_Topics(controller, options.Discovery_Prefix))
            clear.push_back({std::move(topic), QByteArray()});
    QString error;
    // On failure no controller is reported as removed, not even those early in the list.
    if (!publish::Publish_Retained_Once(mqtt, clear, error)) {
        Print_Error(error);
        return Exit_No_Answer;
    }
    for (const QString& controller : options.Controllers)
        Print_Out(QStringLiteral("%1: removed from %2\n").arg(controller, options.Discovery_Prefix));
    return Exit_Ok;
}

} // namespace talvo::cli
