// Home Assistant discovery: the config messages field by field, the --discovery syntax, and
// `talvo watch --discovery` / `talvo discovery --remove` against a mosquitto broker the test starts.

#include <set>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "Mqtt_Broker.h"
#include "publish/Discovery.h"
#include "publish/Mqtt_Once.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// One entity as the documented discovery format describes it; "" where a key must be absent.
struct Expected_Entity {
    const char* Component;
    // Used twice: as a level of the config topic and as the end of the unique_id, so "jobs" on
    // K4-1234 gives talvo_K4-1234_jobs.
    const char* Object_Id;
    const char* Name;
    const char* Device_Class;
    const char* State_Class;
    const char* Unit;
    const char* Category;
};

const std::vector<Expected_Entity> Expected_Entities = {
    {"sensor", "state", "State", "enum", "", "", ""},
    {"sensor", "alarm_text", "Alarm text", "", "", "", ""},
    {"sensor", "progress", "Progress", "", "measurement", "%", ""},
    {"sensor", "running_file", "Running file", "", "", "", ""},
    {"sensor", "job_time", "Job time", "duration", "measurement", "s", ""},
    {"sensor", "jobs", "Jobs", "", "total_increasing", "", ""},
    {"sensor", "link_round_trip", "Link round trip", "duration", "measurement", "ms", "diagnostic"},
    {"binary_sensor", "alarm", "Alarm", "problem", "", "", ""},
    {"binary_sensor", "tool_change", "Tool change", "", "", "", ""},
};

// The keys of the documented sensor and binary sensor discovery schemas that configs may use.
const std::set<QString> Known_Keys = {"name",
                                      "unique_id",
                                      "state_topic",
                                      "value_template",
                                      "availability_topic",
                                      "payload_available",
                                      "payload_not_available",
                                      "device_class",
                                      "state_class",
                                      "unit_of_measurement",
                                      "entity_category",
                                      "options",
                                      "payload_on",
                                      "payload_off",
                                      "device",
                                      "origin"};

Controller_State Identified(int32_t serial, bool k5, const char* software) {
    Controller_State s;
    s.Address = "127.0.0.9";
    s.Online = true;
    s.Identified = true;
    s.Is_K5_Model = k5;
    s.Serial_Number = serial;
    s.Software = QString::fromUtf8(software);
    s.Core_Version = 2.5f;
    s.Kind = Machine_Activity::Stopped;
    return s;
}

// Whether a dotted path (link.round_trip_ms) names a field of the state object.
bool State_Has(const QJsonObject& state, const QString& path) {
    QJsonObject at = state;
    const QStringList parts = path.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Only presence is tested, so a last field that holds null still counts as there.
        if (!at.contains(parts[i]))
            return false;
        // Steps into the nested object for all but the last part: for link.round_trip_ms it enters
        // "link" and then looks for "round_trip_ms". A value that is not an object becomes an
        // empty one, so the next lookup fails as it should.
        if (i + 1 < parts.size())
            at = at[parts[i]].toObject();
    }
    return true;
}

// Checks every config of a controller against the documented format and the table above.
void Check_Configs(const std::map<QString, QByteArray>& configs, const QString& discovery_prefix,
                   const QString& topic_prefix, const QString& controller, const char* model,
                   const QString& sw_version, const QString& device_name) {
    ASSERT_EQ(configs.size(), Expected_Entities.size());
    Controller_State sample = Identified(1, false, "x");
    sample.Link.Round_Trip_Ms = 1.0;
    const QJsonObject state = State_Json(sample, "t");
    std::set<QString> unique_ids;
    for (const Expected_Entity& e : Expected_Entities) {
        const QString topic = QStringLiteral("%1/%2/talvo_%3/%4/config")
                                  .arg(discovery_prefix, e.Component, controller, e.Object_Id);
        SCOPED_TRACE(topic.toStdString());
        ASSERT_TRUE(configs.count(topic));
        const QJsonObject o = QJsonDocument::fromJson(configs.at(topic)).object();
        for (const QString& key : o.keys())
            EXPECT_TRUE(Known_Keys.count(key)) << key.toStdString();
        EXPECT_EQ(o["name"].toString(), e.Name);
        EXPECT_TRUE(unique_ids.insert(o["unique_id"].toString()).second);
        EXPECT_EQ(o["unique_id"].toString(), QStringLiteral("talvo_%1_%2").arg(controller, e.Object_Id));
        EXPECT_EQ(o["state_topic"].toString(), topic_prefix + "/" + controller + "/state");
        EXPECT_EQ(o["availability_topic"].toString(), topic_prefix + "/" + controller + "/online");
        EXPECT_EQ(o["payload_available"].toString(), "true");
        EXPECT_EQ(o["payload_not_available"].toString(), "false");
        for (const auto& [key, value] : {std::pair{"device_class", e.Device_Class},
                                         {"state_class", e.State_Class},
                                         {"unit_of_measurement", e.Unit},
                                         {"entity_category", e.Category}})
            EXPECT_EQ(o[key].toString(), value)
                << key << (*value || !o.contains(key) ? "" : " must be absent");
        // The template reads fields the state object has.
        const QString tmpl = o["value_template"].toString();
        static const QRegularExpression field(QStringLiteral("value_json\\.([a-z_.]+)"));
        auto it = field.globalMatch(tmpl);
        EXPECT_TRUE(it.hasNext()) << tmpl.toStdString();
        while (it.hasNext()) {
            const QString path = it.next().captured(1);
            EXPECT_TRUE(State_Has(state, path)) << path.toStdString();
        }
        if (QLatin1String(e.Component) == QLatin1String("binary_sensor")) {
            EXPECT_EQ(o["payload_on"].toString(), "ON");
            EXPECT_EQ(o["payload_off"].toString(), "OFF");
            EXPECT_TRUE(tmpl.contains("'ON'") && tmpl.contains("'OFF'")) << tmpl.toStdString();
        } else {
            EXPECT_FALSE(o.contains("payload_on"));
        }
        if (QLatin1String(e.Device_Class) == QLatin1String("enum")) {
            QStringList options;
            for (const QJsonValue& v : o["options"].toArray())
                options << v.toString();
            options.sort();
            EXPECT_EQ(options.join(' '), "alarm connecting machining stopped tool_change");
        } else {
            EXPECT_FALSE(o.contains("options"));
        }
        const QJsonObject device = o["device"].toObject();
        EXPECT_EQ(device["identifiers"].toArray(), QJsonArray{controller});
        EXPECT_EQ(device["manufacturer"].toString(), "TALVO");
        EXPECT_EQ(device["model"].toString(), model);
        EXPECT_EQ(device["sw_version"].toString(), sw_version);
        EXPECT_EQ(device["name"].toString(), device_name);
        EXPECT_EQ(device.size(), 5);
        EXPECT_EQ(o["origin"].toObject()["name"].toString(), "TALVO Link");
    }
}

// Two messages on one topic collapse into one entry, so a duplicate shows up in Check_Configs as a
// count that is too small.
std::map<QString, QByteArray> By_Topic(const std::vector<publish::Mqtt_Message>& messages) {
    std::map<QString, QByteArray> out;
    for (const auto& m : messages)
        out[QString::fromStdString(m.Topic)] = m.Payload;
    return out;
}

TEST(Discovery_Configs, Follow_The_Documented_Format_With_Stable_Ids) {
    publish::Discovery_Options options{"homeassistant", "shop/floor1", "1.2.3"};
    // The trailing space in the software name must be gone from sw_version, and with an empty
    // machine name the device is called by its controller name, K4-1234.
    const auto k4 = publish::Discovery_Configs(Identified(1234, false, "TALVO MILL "), QString(), options);
    Check_Configs(By_Topic(k4), "homeassistant", "shop/floor1", "K4-1234", "K4", "TALVO MILL, core 2.50",
                  "K4-1234");
    EXPECT_EQ(QJsonDocument::fromJson(k4.front().Payload).object()["origin"].toObject()["sw_version"],
              "1.2.3");

    // Another prefix, a K5 and a machine name: the same entities; ids depend on the controller only.
    options.Prefix = "ha";
    const auto k5 = publish::Discovery_Configs(Identified(7000, true, "LATHE"), "Lathe 2", options);
    Check_Configs(By_Topic(k5), "ha", "shop/floor1", "K5-7000", "K5", "LATHE, core 2.50", "Lathe 2");
    // Same serial number, but other software and no machine name: sw_version and the device name
    // may change, while topics and unique ids must not, or Home Assistant would take the entities
    // for new ones.
    const auto again = publish::Discovery_Configs(Identified(7000, true, "NEWER"), QString(), options);
    ASSERT_EQ(again.size(), k5.size());
    for (std::size_t i = 0; i < k5.size(); ++i) {
        EXPECT_EQ(again[i].Topic, k5[i].Topic);
        EXPECT_EQ(QJsonDocument::fromJson(again[i].Payload)["unique_id"],
                  QJsonDocument::fromJson(k5[i].Payload)["unique_id"]);
    }
    // The removal clears exactly these topics.
    std::vector<std::string> topics;
    for (const auto& m : k5)
        topics.push_back(m.Topic);
    // Compared as vectors, so the removal list must also keep the order in which the configs are
    // made.
    EXPECT_EQ(publish::Discovery_Topics("K5-7000", "ha"), topics);
}

TEST(Discovery_Configs, Controller_Names) {
    // The serial number is a signed 32-bit integer, so "K4--5" is the name of serial number -5 and
    // has to be accepted.
    for (const char* good : {"K4-1234", "K5-7000", "K4-0", "K4--5"})
        EXPECT_TRUE(publish::Is_Controller_Name(good)) << good;
    // "K4-1/#" matters because the name becomes part of MQTT topics, where / and # have a meaning
    // of their own. "K4-12345678901" has more digits than a 32-bit serial number can have.
    for (const char* bad : {"", "K6-1", "K4-", "k4-1", "K4-12a", "K4-1/#", "127.0.0.1", "K4-12345678901"})
        EXPECT_FALSE(publish::Is_Controller_Name(bad)) << bad;
}

// Waits until the retained configs under the default prefix number count.
bool Wait_Configs(Broker& broker, std::size_t count, std::map<QString, QByteArray>* configs = nullptr) {
    QElapsedTimer clock;
    clock.start();
    // The limit is checked only between polls, so the last one may run past 20 s.
    while (clock.elapsed() < 20000) {
        auto now = broker.Retained_All("homeassistant/#");
        // The count must match exactly; a set still being sent or cleared is polled again. On a
        // timeout the caller's map is left as it was.
        if (now.size() == count) {
            if (configs)
                *configs = std::move(now);
            return true;
        }
    }
    return false;
}

TEST(Cli_Discovery, Configs_Retained_Sent_Again_On_Birth_And_Removed) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Sim_Controller a;
    a.Sim.Set_Identity({2001, 2.5f, "MQTT"});
    // The address right after --discovery stays an address.
    auto watch = Start_Talvo({"watch", "--discovery", a.Address(), "--mqtt", broker.Address()});
    std::map<QString, QByteArray> configs;
    ASSERT_TRUE(Wait_Configs(broker, Expected_Entities.size(), &configs));
    Check_Configs(configs, "homeassistant", "talvo", "K4-2001", "K4", "MQTT, core 2.50", "K4-2001");
    EXPECT_EQ(broker.Retained("talvo/K4-2001/online"), "true");

    // Gone from the broker (as after a broker restart without persistence); "offline" on the birth
    // topic sends nothing, "online" sends every config again.
    for (const auto& [topic, payload] : configs)
        ASSERT_TRUE(broker.Publish(topic, {}, true));
    ASSERT_TRUE(broker.Publish("homeassistant/status", "offline", false));
    EXPECT_TRUE(broker.Retained_All("homeassistant/#").empty());
    ASSERT_TRUE(broker.Publish("homeassistant/status", "online", false));
    ASSERT_TRUE(Wait_Configs(broker, Expected_Entities.size(), &configs));
    Check_Configs(configs, "homeassistant", "talvo", "K4-2001", "K4", "MQTT, core 2.50", "K4-2001");

    // A broker that restarts empty gets them on the reconnection.
    broker.Stop();
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(Wait_Configs(broker, Expected_Entities.size()));

    // A clean end leaves the configs; the entities become unavailable.
    Terminate(*watch);
    EXPECT_EQ(watch->exitCode(), 0);
    EXPECT_EQ(broker.Retained("talvo/K4-2001/online"), "false");
    EXPECT_EQ(broker.Retained_All("homeassistant/#").size(), Expected_Entities.size());

    // The next start (emptied broker, another argument order) sends the very same configs: the
    // entities and their history stay Home Assistant's same ones.
    for (const auto& [topic, payload] : configs)
        ASSERT_TRUE(broker.Publish(topic, {}, true));
    watch = Start_Talvo({"watch", a.Address(), "--mqtt", broker.Address(), "--discovery"});
    std::map<QString, QByteArray> restarted;
    ASSERT_TRUE(Wait_Configs(broker, Expected_Entities.size(), &restarted));
    EXPECT_EQ(restarted, configs);
    Terminate(*watch);

    const Run_Result removed = Run_Talvo({"discovery", "--remove", "K4-2001", "--mqtt", broker.Address()});
    EXPECT_EQ(removed.Exit_Code, 0) << removed.Err.toStdString();
    EXPECT_EQ(removed.Out, "K4-2001: removed from homeassistant\n");
    EXPECT_TRUE(broker.Retained_All("homeassistant/#").empty());
    // Only the configs: the state topic is the watch's.
    EXPECT_FALSE(broker.Retained("talvo/K4-2001/state").isEmpty());
}

TEST(Cli_Discovery, Remove_Says_When_The_Broker_Cannot_Be_Reached) {
    Broker broker; // never started: its port is closed
    // K4-1 is a valid controller name, so the failure comes from the broker and not from the check
    // of the argument.
    const Run_Result r = Run_Talvo({"discovery", "--remove", "K4-1", "--mqtt", broker.Address()});
    EXPECT_EQ(r.Exit_Code, 69);
    // Exactly one newline: the error is a single line on stderr, and stdout stays empty.
    EXPECT_EQ(r.Err.count('\n'), 1) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains("cannot be reached")) << r.Err.toStdString();
    EXPECT_TRUE(r.Out.isEmpty());
}

TEST(Cli_Discovery, Remove_Gives_Up_On_A_Broker_That_Never_Answers) {
    // The connection is taken by the kernel, but no CONNACK ever comes.
    QTcpServer silent;
    // Port 0 lets the system choose a free port, which serverPort() then reports.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    publish::Mqtt_Options options;
    options.Host = "127.0.0.1";
    options.Port = silent.serverPort();
    QString error;
    QElapsedTimer clock;
    clock.start();
    // The 500 ms limit is the "0.5 s" expected in the error text.
    EXPECT_FALSE(publish::Publish_Retained_Once(options, {{"a/b", {}}}, error, 500ms));
    // Well above the limit to allow for a slow machine, yet low enough to show that the call does
    // not wait much longer than it was told to.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(error.contains("no answer within 0.5 s")) << error.toStdString();
}

} // namespace
} // namespace talvo::test
