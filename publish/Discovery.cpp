/*
 * Builds the retained Home Assistant config messages for a controller from one constant table of
 * entities, and sends them when they are due. Discovery_Configs turns each table row into a topic
 * and a JSON payload that points at the publisher's state and online topics. Discovery_Announcer
 * calls it for identified controllers only, and remembers per controller which identity it last
 * announced, so that repeated offers of the same identity send nothing.
 */
#include "publish/Discovery.h"

#include <array>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "monitor/Machine_Events.h"

namespace talvo::publish {

namespace {

// One table row. The texts may be empty but not null, since they are read without a null check.
struct Entity {
    const char* Component; // sensor, binary_sensor
    // Part of both the config topic and the unique_id, so changing one makes Home Assistant see a
    // new entity and leaves the old retained config at the broker.
    const char* Object_Id;
    const char* Name;
    const char* Device_Class; // "" for none
    const char* State_Class;
    const char* Unit;
    const char* Category;
    const char* Value_Template;
};

// The templates read the state object; a null renders as "None", which Home Assistant shows as
// unknown (progress while connecting, round trip before the first reply).
constexpr std::array<Entity, 9> Entities = {{
    {"sensor", "state", "State", "enum", "", "", "", "{{ value_json.state }}"},
    {"sensor", "alarm_text", "Alarm text", "", "", "", "",
     "{{ value_json.state_text if value_json.state == 'alarm' else '' }}"},
    {"sensor", "progress", "Progress", "", "measurement", "%", "", "{{ value_json.progress }}"},
    {"sensor", "running_file", "Running file", "", "", "", "", "{{ value_json.running_file or '' }}"},
    {"sensor", "job_time", "Job time", "duration", "measurement", "s", "", "{{ value_json.job_time }}"},
    {"sensor", "jobs", "Jobs", "", "total_increasing", "", "", "{{ value_json.jobs }}"},
    {"sensor", "link_round_trip", "Link round trip", "duration", "measurement", "ms", "diagnostic",
     "{{ value_json.link.round_trip_ms }}"},
    {"binary_sensor", "alarm", "Alarm", "problem", "", "", "",
     "{{ 'ON' if value_json.state == 'alarm' else 'OFF' }}"},
    {"binary_sensor", "tool_change", "Tool change", "", "", "", "",
     "{{ 'ON' if value_json.tool_change else 'OFF' }}"},
}};

// The node level of the config topics; also what unique_ids start with.
QString Node_Id(const QString& controller) {
    return QStringLiteral("talvo_") + controller;
}

// With the default prefix, the progress sensor of K4-1234 gets
// homeassistant/sensor/talvo_K4-1234/progress/config. The single arg call fills all places in one
// pass, so a percent sign in the prefix is not substituted again.
std::string Config_Topic(const Entity& e, const QString& controller, const QString& discovery_prefix) {
    return QStringLiteral("%1/%2/%3/%4/config")
        .arg(discovery_prefix, QLatin1String(e.Component), Node_Id(controller), QLatin1String(e.Object_Id))
        .toStdString();
}

// Leaves the key out rather than sending an empty text, which Home Assistant would not take as a
// valid device class or unit category.
void Insert_Unless_Empty(QJsonObject& o, const char* key, const char* value) {
    if (*value)
        o.insert(QLatin1String(key), QLatin1String(value));
}

QJsonObject Device_Json(const Controller_State& s, const QString& controller, const QString& machine_name) {
    QJsonObject device;
    // The controller's name, not the machine's, identifies the device: its entities are grouped
    // under it, and renaming the machine keeps the same device.
    device.insert(QStringLiteral("identifiers"), QJsonArray{controller});
    device.insert(QStringLiteral("name"), machine_name.isEmpty() ? controller : machine_name);
    device.insert(QStringLiteral("manufacturer"), QStringLiteral("TALVO"));
    device.insert(QStringLiteral("model"), s.Is_K5_Model ? QStringLiteral("K5") : QStringLiteral("K4"));
    // Software " 1.2 " with core version 3.5 reads "1.2, core 3.50".
    device.insert(QStringLiteral("sw_version"), QStringLiteral("%1, core %2")
                                                    .arg(s.Software.trimmed())
                                                    .arg(static_cast<double>(s.Core_Version), 0, 'f', 2));
    return device;
}

} // namespace

std::string Discovery_Birth_Topic(const QString& discovery_prefix) {
    return (discovery_prefix + QStringLiteral("/status")).toStdString();
}

// Does not check Identified: model and serial number must already be known, as Offer ensures, or
// the topics would carry a wrong name.
std::vector<Mqtt_Message> Discovery_Configs(const Controller_State& s, const QString& machine_name,
                                            const Discovery_Options& options) {
    const QString controller = Controller_Name(s.Is_K5_Model, s.Serial_Number);
    // Must match the topics Mqtt_Publisher builds, so Topic_Prefix has to equal the prefix in the
    // publisher's own options.
    const QString base = options.Topic_Prefix + QLatin1Char('/') + controller + QLatin1Char('/');
    const QJsonObject device = Device_Json(s, controller, machine_name);
    QJsonObject origin;
    origin.insert(QStringLiteral("name"), QStringLiteral("TALVO Link"));
    if (!options.Origin_Version.isEmpty())
        origin.insert(QStringLiteral("sw_version"), options.Origin_Version);
    // Home Assistant accepts only listed options from an enum sensor, so these names have to cover
    // the values of "state" in the state object.
    QJsonArray kinds;
    for (const Machine_Activity a : All_Activities)
        kinds.append(Activity_Name(a));

    std::vector<Mqtt_Message> out;
    out.reserve(Entities.size());
    for (const Entity& e : Entities) {
        QJsonObject o;
        o.insert(QStringLiteral("name"), QLatin1String(e.Name));
        o.insert(QStringLiteral("unique_id"),
                 Node_Id(controller) + QLatin1Char('_') + QLatin1String(e.Object_Id));
        o.insert(QStringLiteral("state_topic"), base + QStringLiteral("state"));
        o.insert(QStringLiteral("value_template"), QLatin1String(e.Value_Template));
        // The publisher sends "true" and "false" here, and its last will is "false", so the
        // entities also become unavailable when the connection breaks off.
        o.insert(QStringLiteral("availability_topic"), base + QStringLiteral("online"));
        o.insert(QStringLiteral("payload_available"), QStringLiteral("true"));
        o.insert(QStringLiteral("payload_not_available"), QStringLiteral("false"));
        Insert_Unless_Empty(o, "device_class", e.Device_Class);
        Insert_Unless_Empty(o, "state_class", e.State_Class);
        Insert_Unless_Empty(o, "unit_of_measurement", e.Unit);
        Insert_Unless_Empty(o, "entity_category", e.Category);
        // QLatin1String compares the characters; a plain == on the two pointers would compare
        // addresses.
        if (QLatin1String(e.Device_Class) == QLatin1String("enum"))
            o.insert(QStringLiteral("options"), kinds);
        if (QLatin1String(e.Component) == QLatin1String("binary_sensor")) {
            // These must stay the exact words that the binary sensors' templates render.
            o.insert(QStringLiteral("payload_on"), QStringLiteral("ON"));
            o.insert(QStringLiteral("payload_off"), QStringLiteral("OFF"));
        }
        o.insert(QStringLiteral("device"), device);
        o.insert(QStringLiteral("origin"), origin);
        out.push_back(
            {Config_Topic(e, controller, options.Prefix), QJsonDocument(o).toJson(QJsonDocument::Compact)});
    }
    return out;
}

// Needs only the controller's name, not its state. Sharing Config_Topic and the table with
// Discovery_Configs keeps both lists the same, in the same order.
std::vector<std::string> Discovery_Topics(const QString& controller, const QString& discovery_prefix) {
    std::vector<std::string> out;
    out.reserve(Entities.size());
    for (const Entity& e : Entities)
        out.push_back(Config_Topic(e, controller, discovery_prefix));
    return out;
}

bool Is_Controller_Name(const QString& text) {
    // The second, optional hyphen is the sign of a negative serial number, and ten digits are
    // enough for any int32_t: K4-1234 and K5--7 match, K6-1 does not.
    static const QRegularExpression pattern(QStringLiteral("^K[45]--?[0-9]{1,10}$"));
    return pattern.match(text).hasMatch();
}

// The publisher is held by reference and must outlive the announcer.
Discovery_Announcer::Discovery_Announcer(Mqtt_Publisher& publisher, Discovery_Options options)
    : Publisher(publisher), Options(std::move(options)) {}

void Discovery_Announcer::Offer(const Controller_State& state, const QString& machine_name) {
    if (!state.Identified)
        return;
    const QString controller = Controller_Name(state.Is_K5_Model, state.Serial_Number);
    // Covers what can change in the configs for a given name; model and serial number are already
    // in the map's key. Newlines keep the fields apart. A value newly shown in the configs has to
    // be added here, or its change would not be announced.
    const QByteArray identity = state.Software.toUtf8() + '\n' + QByteArray::number(state.Core_Version) +
                                '\n' + machine_name.toUtf8();
    // try_emplace stores the identity only for a new controller. For a known one the old identity
    // stays in place, so the comparison below can still see a difference.
    auto [it, fresh] = Sent.try_emplace(controller, identity);
    if (!fresh && it->second == identity)
        return;
    it->second = identity;
    // Sent is updated even while the broker is away: the publisher keeps this set in place of the
    // controller's previous one and sends it on connecting.
    Publisher.Publish_Retained(controller, Discovery_Configs(state, machine_name, Options));
}

} // namespace talvo::publish
