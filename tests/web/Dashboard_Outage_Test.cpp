// `talvo dashboard` across a broker outage: job rows published while it reconnects reach it.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <thread>

#include "Mqtt_Broker.h"
#include "Web_Fixture.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

QByteArray Job_Row(int jobs_after) {
    QJsonObject o{{"start", QJsonValue::Null},
                  {"end", "2026-03-05T14:07:09+01:00"},
                  {"controller", "K4-1207"},
                  {"address", "127.0.0.9"},
                  {"program", QJsonValue::Null},
                  {"job_time", QJsonValue::Null},
                  {"result", "done"},
                  {"jobs_after", jobs_after}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool Has_Job(quint16 port, int jobs_after) {
    const QJsonArray jobs = QJsonDocument::fromJson(Http_Request(port, "/api/jobs").Body).array();
    for (const QJsonValue& job : jobs)
        if (job["jobs_after"].toInt() == jobs_after)
            return true;
    return false;
}

TEST(Web_Dashboard_Mqtt, Jobs_Published_While_It_Reconnects_After_A_Broker_Outage_Reach_It) {
    // A broker that keeps its sessions across a restart, as a shop's broker should.
    Broker broker("persistence true\npersistence_location %1/\n");
    ASSERT_TRUE(broker.Start());
    Served dashboard =
        Start_Served({"dashboard", "--mqtt", broker.Address(), "--topic", "plant", "--http", "127.0.0.1:0"});
    ASSERT_NE(dashboard.Port, 0);
    ASSERT_TRUE(Wait_Until(
        [&] {
            broker.Publish("plant/K4-1207/jobs", Job_Row(1), false);
            return Has_Job(dashboard.Port, 1);
        },
        15s));

    // Down for 10 s; the dashboard's waits between tries grow (1, 4, 9 s), so its next try comes
    // seconds after the broker is back, and the row published first waits for it there.
    broker.Stop();
    std::this_thread::sleep_for(10s);
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(broker.Publish("plant/K4-1207/jobs", Job_Row(2), false));
    EXPECT_TRUE(Wait_Until([&] { return Has_Job(dashboard.Port, 2); }, 30s));
}

} // namespace
} // namespace talvo::test
