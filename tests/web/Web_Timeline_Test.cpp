// The dashboard's 24-hour timelines end to end: `talvo watch --http` going on from its state log,
// and the MQTT states topic from `talvo watch --mqtt` to `talvo dashboard`, through a mosquitto
// of the test's own.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "Mqtt_Broker.h"
#include "Web_Fixture.h"
#include "monitor/State_Log.h"
#include "publish/Mqtt_Publisher.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// A reply that is not a JSON object, such as an error page, gives an empty object here. Its
// interval list is then empty too, so a polling condition simply stays false and is tried again.
QJsonObject Timeline(quint16 port, const QString& name) {
    return QJsonDocument::fromJson(Http_Request(port, "/api/controllers/" + name.toUtf8() + "/timeline").Body)
        .object();
}

// The finished intervals as "state start" (UTC, milliseconds), oldest first.
QStringList Finished(const QJsonObject& timeline) {
    // The order is the server's own, nothing is sorted here, so comparing with a list also checks
    // the order. Only an explicit null end marks a running interval.
    QStringList out;
    for (const QJsonValue& i : timeline["intervals"].toArray())
        if (!i["end"].isNull())
            out << i["state"].toString() + ' ' +
                       QDateTime::fromString(i["start"].toString(), Qt::ISODateWithMs)
                           .toUTC()
                           .toString(Qt::ISODateWithMs);
    return out;
}

// The same form as Finished writes, so the two compare as plain strings whatever offset the server
// uses.
QString Utc(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// A negative length gives an interval that ends before it starts, which the second test needs as
// bad input.
State_Interval Interval(const QDateTime& start, qint64 seconds, const char* controller, const char* state) {
    return {start, start.addSecs(seconds), controller, state, {}};
}

TEST(Web_Timeline, Watch_Goes_On_From_The_Last_24_Hours_Of_Its_State_Log) {
    Sim_Controller a;
    a.Sim.Set_Identity({3301, 2.5f, "A"});
    const QDateTime now = QDateTime::currentDateTime();
    // The fraction is set to 250 ms, so 12:00:00.730 gives 11:00:00.250. Finished compares
    // milliseconds, so a fraction lost in the log or in the JSON would show.
    const QDateTime hour = now.addSecs(-3600).addMSecs(-now.time().msec() + 250);
    QTemporaryDir dir;
    const QString log = dir.filePath("states.csv");
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Rows and header come from the program's own formatters with the address as an added field,
    // so the test follows their column layout.
    const auto row = [&](const State_Interval& i, const QString& address) {
        file.write(Csv_Row_With_Field(State_Log_Row(i, {}), address).toUtf8());
    };
    file.write(Csv_Row_With_Field(State_Log_Header(), "Address").toUtf8());
    // It began 31 hours ago and ended 30 hours ago, so no part of it reaches into the last 24
    // hours.
    row(Interval(hour.addSecs(-30 * 3600), 3600, "K4-3301", "machining"), a.Address()); // older than 24 h
    row(Interval(hour.addSecs(-5 * 3600), 3600, "K4-3301", "stopped"), {});             // by controller
    row(Interval(hour.addSecs(-2 * 3600), 3600, "K4-3301", "machining"), a.Address());
    row(Interval(hour.addSecs(-3600), 3600, "K4-3301", "alarm 5"), a.Address());
    row(Interval(hour.addSecs(-3600), 3600, "K4-9999", "machining"), "127.0.0.250"); // another one
    file.write("2026-03-05T14:00:00+01:00,torn\r\n");
    // Closing flushes the buffered rows; the child process reads the file by its path.
    file.close();

    // Port 0 lets the system choose a free port, so parallel runs do not collide; the port in use
    // comes back in the result.
    Served watch =
        Start_Served({"watch", a.Address(), "--json", "--http", "127.0.0.1:0", "--state-log", log});
    ASSERT_NE(watch.Port, 0);
    // Three of the five whole rows are left: the old one and the other controller's are gone, and
    // "alarm 5" is told as plain "alarm".
    const QStringList expected = {"stopped " + Utc(hour.addSecs(-5 * 3600)),
                                  "machining " + Utc(hour.addSecs(-2 * 3600)),
                                  "alarm " + Utc(hour.addSecs(-3600))};
    // The row without an address joins once the controller has said its name.
    EXPECT_TRUE(Wait_Until([&] { return Finished(Timeline(watch.Port, a.Address())) == expected; }, 10s))
        << Finished(Timeline(watch.Port, a.Address())).join(", ").toStdString();
    // Then the interval of this run, not finished yet.
    EXPECT_TRUE(Wait_Until(
        [&] {
            // While the list is empty, last() gives an undefined value whose fields match nothing,
            // so the wait goes on.
            const QJsonObject last = Timeline(watch.Port, "K4-3301")["intervals"].toArray().last().toObject();
            return last["state"] == "stopped" && last["end"].isNull();
        },
        10s));
    // The logged row of K4-9999 must not make a controller of its own.
    EXPECT_EQ(QJsonDocument::fromJson(Http_Request(watch.Port, "/api/controllers").Body).array().size(), 1);
    for (const char* unknown :
         {"/api/controllers/K4-9999/timeline", "/api/controllers/timeline", "/api/controllers//timeline"})
        EXPECT_EQ(Http_Request(watch.Port, unknown).Status, 404) << unknown;
    EXPECT_EQ(watch.Process->state(), QProcess::Running);
    Terminate(*watch.Process);
    // The message may come during the start or later, so both pieces of the error output are
    // searched. A count of one also shows that the rows left out for age or controller were not
    // taken for damaged.
    const QByteArray err = watch.Err + watch.Process->readAllStandardError();
    EXPECT_EQ(err.count("1 damaged row(s) left out of the dashboard's timelines"), 1) << err.toStdString();
}

// A subscriber of the test's own, ready once it has seen a message of its own.
class Subscriber {
  public:
    // A broker does not pass on earlier messages that were not retained, so the probe is sent
    // again until one comes back. The filter must therefore cover plant/probe/states. Probes still
    // under way do no harm, since Next skips other topics.
    Subscriber(Broker& broker, const QString& filter) {
        End_With_Test_Process(Process);
        // With -v each line starts with the topic, which Next needs to tell the messages apart.
        Process.start(QStringLiteral(MOSQUITTO_SUB_PATH),
                      {"-h", "127.0.0.1", "-p", QString::number(broker.Port), "-t", filter, "-v", "-q", "1"});
        Ready = Process.waitForStarted() && Wait_Until(
                                                [&] {
                                                    broker.Publish("plant/probe/states", "probe", false);
                                                    return Next("plant/probe/states", 500ms) == "probe";
                                                },
                                                10s);
    }
    ~Subscriber() {
        Process.kill();
        Process.waitForFinished();
    }
    // The payload of the next message on topic.
    QByteArray Next(const QString& topic, std::chrono::milliseconds timeout = 10s) {
        // For the topic plant/K4-3302/states, the line "plant/K4-3302/states {}" gives "{}". Lines
        // of other topics are dropped for good, so topics must be asked for in the order their
        // messages come. A payload has to fit on one line.
        QElapsedTimer clock;
        clock.start();
        do {
            // No event loop runs here, so this wait is what lets the process output come in; it is
            // short so that the time limit is looked at often.
            Process.waitForReadyRead(20);
            Pending += Process.readAllStandardOutput();
            // Only whole lines are taken; a half-received one stays in Pending until its end
            // arrives.
            for (qsizetype end; (end = Pending.indexOf('\n')) >= 0;) {
                const QByteArray line = Pending.left(end);
                Pending = Pending.mid(end + 1);
                if (line.startsWith(topic.toUtf8() + ' '))
                    return line.mid(topic.toUtf8().size() + 1);
            }
        } while (clock.elapsed() < timeout.count());
        // Empty means the time ran out, and an empty payload looks the same.
        return {};
    }
    // A constructor cannot use the ASSERT macros, so the test checks this flag instead.
    bool Ready = false;

  private:
    QProcess Process;
    // Output read but not yet used: lines after the one last returned, or the start of an
    // unfinished one.
    QByteArray Pending;
};

// The subscriber and the dashboard are up before the watch starts, so neither can miss the first
// interval.
TEST(Web_Timeline_Mqtt, Watch_Publishes_Each_Finished_Interval_And_The_Dashboard_Keeps_Them) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Subscriber states(broker, "plant/+/states");
    ASSERT_TRUE(states.Ready);
    Served dashboard =
        Start_Served({"dashboard", "--mqtt", broker.Address(), "--topic", "plant", "--http", "127.0.0.1:0"});
    ASSERT_NE(dashboard.Port, 0);
    Sim_Controller b;
    b.Sim.Set_Identity({3302, 2.5f, "B"});
    QTemporaryDir dir;
    const QString log = dir.filePath("new-states.csv"); // not there yet
    auto watch = Start_Talvo({"watch", b.Address(), "--json", "--mqtt", broker.Address(), "--topic", "plant",
                              "--state-log", log, "--http", "127.0.0.1:0"});
    Json_Line_Reader lines(*watch);
    // The watch must have seen the stopped state before the job starts, or there would be no
    // stopped interval to finish.
    ASSERT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"] == "stopped"; }, 15s));

    // Stopped ends: the interval goes to the topic, the same as the state log's row.
    b.Sim.Start_Job({600s, "PART.NC"});
    const QJsonObject told = QJsonDocument::fromJson(states.Next("plant/K4-3302/states")).object();
    // keys() is sorted, hence the alphabetical list; a missing or an extra field fails.
    EXPECT_EQ(told.keys(),
              QStringList({"address", "controller", "end", "program", "seconds", "start", "state"}));
    EXPECT_EQ(told["controller"], "K4-3302");
    EXPECT_EQ(told["state"], "stopped");
    EXPECT_EQ(told["program"], "");
    EXPECT_EQ(told["address"], b.Address());
    // The offset has to be written as hours and minutes, as in 2026-03-05T14:00:00.250+01:00; a
    // closing Z does not match.
    const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    EXPECT_TRUE(iso.match(told["start"].toString()).hasMatch()) << told["start"].toString().toStdString();
    EXPECT_TRUE(iso.match(told["end"].toString()).hasMatch()) << told["end"].toString().toStdString();
    const QDateTime start = QDateTime::fromString(told["start"].toString(), Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(told["end"].toString(), Qt::ISODateWithMs);
    EXPECT_DOUBLE_EQ(told["seconds"].toDouble(), static_cast<double>(start.msecsTo(end)) / 1000.0);
    QFile file(log);
    // The log and the topic are separate outputs, so the message may be here before the row is on
    // disk.
    ASSERT_TRUE(Wait_Until([&] { return file.exists() && file.size() > 0; }, 5s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> row = file.readAll().split('\n').value(1).trimmed().split(',');
    ASSERT_EQ(row.size(), 8);
    EXPECT_EQ(row[0], told["start"].toString().toUtf8());
    EXPECT_EQ(row[1], told["end"].toString().toUtf8());
    EXPECT_EQ(row[4], "stopped");
    EXPECT_EQ(row[5].toDouble(), told["seconds"].toDouble());

    // The dashboard has it, and machining since.
    const QString stopped = "stopped " + Utc(start);
    EXPECT_TRUE(
        Wait_Until([&] { return Finished(Timeline(dashboard.Port, "K4-3302")).contains(stopped); }, 10s));
    // The state message and the interval come on topics of their own: either may be first.
    EXPECT_TRUE(Wait_Until(
        [&] {
            return Timeline(dashboard.Port, "K4-3302")["intervals"].toArray().last()["state"] == "machining";
        },
        10s));

    // What it does not take: not JSON, missing or wrong fields, another controller's, an unknown
    // state, a controller it has not seen; then one it takes, after them.
    const QDateTime earlier = start.addSecs(-3 * 3600);
    const auto json = [](const State_Interval& i, const char* address = "127.0.0.9") {
        return QJsonDocument(publish::State_Interval_Json(i, address)).toJson(QJsonDocument::Compact);
    };
    QJsonObject no_end = publish::State_Interval_Json(Interval(earlier, 60, "K4-3302", "stopped"), {});
    no_end.remove("end");
    for (const QByteArray& bad :
         {QByteArray("not json"), QByteArray("[1,2]"), QByteArray("{}"), QJsonDocument(no_end).toJson(),
          json(Interval(earlier, 60, "K4-9999", "stopped")),
          json(Interval(earlier, 60, "K4-3302", "<img src=x onerror=alert(1)>")),
          json(Interval(earlier, -60, "K4-3302", "stopped"))})
        EXPECT_TRUE(broker.Publish("plant/K4-3302/states", bad, false));
    // Topic and payload agree here, so the unseen controller is the only reason to refuse it.
    EXPECT_TRUE(
        broker.Publish("plant/K4-5555/states", json(Interval(earlier, 60, "K4-5555", "stopped")), false));
    EXPECT_TRUE(
        broker.Publish("plant/K4-3302/states", json(Interval(earlier, 600, "K4-3302", "alarm 9")), false));
    EXPECT_TRUE(Wait_Until([&] { return Finished(Timeline(dashboard.Port, "K4-3302")).size() == 2; }, 10s));
    // The alarm came last but began three hours earlier, so it stands first: the order is by
    // start, not by arrival.
    EXPECT_EQ(Finished(Timeline(dashboard.Port, "K4-3302")), QStringList({"alarm " + Utc(earlier), stopped}));
    EXPECT_EQ(QJsonDocument::fromJson(Http_Request(dashboard.Port, "/api/controllers").Body).array().size(),
              1);
    EXPECT_EQ(dashboard.Process->state(), QProcess::Running);
    Terminate(*watch);
    Terminate(*dashboard.Process);
}

} // namespace
} // namespace talvo::test
