// `talvo watch --push`: web hook and ntfy receivers on 127.0.0.1 that the tests start, over HTTP
// and HTTPS, fed by a simulated controller's job, alarm and silence.

#include <algorithm>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "link/Command_Codes.h"
#include "support/Push_Receiver.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

QString Token_File(const QTemporaryDir& dir, const QByteArray& token) {
    const QString path = dir.filePath("token");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(token + "\n");
    return path;
}

QJsonObject Json_Of(const Received& r) {
    return QJsonDocument::fromJson(r.Body).object();
}

QStringList Events_Of(const std::vector<Received>& messages) {
    QStringList out;
    for (const Received& r : messages)
        out << Json_Of(r)["event"].toString();
    return out;
}

auto State_Is(const char* state) {
    return [state](const QJsonObject& o) { return o["state"].toString() == state; };
}

TEST(Cli_Push, A_Web_Hook_Gets_One_Json_Object_Per_Event_And_The_Token_Only_In_Its_Header) {
    Push_Receiver hook;
    ASSERT_TRUE(hook.Start());
    Sim_Controller a;
    a.Sim.Set_Identity({1001, 2.5f, "A"});
    QTemporaryDir dir;
    const QByteArray token = "tk_8c1f0e-secret-push-token";

    auto watch = Start_Talvo({"watch", a.Address(), "--json", "--push", hook.Url("/hook"),
                              "--push-token-file", Token_File(dir, token)});
    Json_Line_Reader lines(*watch);
    ASSERT_TRUE(lines.Wait_For(State_Is("stopped"), 10s, true));

    a.Sim.Start_Job({1000ms, "JOB-A.NC"});
    EXPECT_TRUE(hook.Wait_For(1, 10s));
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    EXPECT_TRUE(hook.Wait_For(2, 5s));
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    EXPECT_TRUE(hook.Wait_For(3, 5s));
    sim::Sim_Faults silent;
    silent.Silent = true;
    a.Sim.Set_Faults(silent);
    EXPECT_TRUE(hook.Wait_For(4, 20s));
    a.Sim.Set_Faults({});
    EXPECT_TRUE(hook.Wait_For(5, 15s));
    // Nothing more comes: each event once.
    EXPECT_FALSE(hook.Wait_For(6, 1500ms));
    Terminate(*watch);
    QByteArray out = watch->readAllStandardOutput();
    for (const QJsonObject& o : lines.Lines())
        out += QJsonDocument(o).toJson();
    const QByteArray err = watch->readAllStandardError();

    const auto messages = hook.Messages();
    ASSERT_EQ(Events_Of(messages),
              (QStringList{"job_finished", "alarm_raised", "alarm_cleared", "link_lost", "link_back"}));
    struct Expected {
        QString Title;
        QString Text_Part;
        bool Urgent;
    };
    const Expected expected[] = {
        {"K4-1001: job done", "File: JOB-A.NC", false},
        {"K4-1001: alarm", "SPINDLE ALARM", true},
        {"K4-1001: alarm cleared", "SPINDLE ALARM is over", false},
        {"K4-1001: link lost", "No answer from " + a.Address() + " for 10 s", true},
        {"K4-1001: link back", " answers again.", false},
    };
    for (std::size_t i = 0; i < messages.size(); ++i) {
        SCOPED_TRACE(i);
        const Received& r = messages[i];
        EXPECT_EQ(r.Path, "/hook");
        EXPECT_EQ(r.Headers.at("authorization"), "Bearer " + token);
        EXPECT_EQ(r.Headers.at("content-type"), "application/json");
        const QJsonObject o = Json_Of(r);
        EXPECT_EQ(o["machine"].toString(), "K4-1001");
        EXPECT_EQ(o["controller"].toString(), "K4-1001");
        EXPECT_EQ(o["address"].toString(), a.Address());
        EXPECT_EQ(o["title"].toString(), expected[i].Title);
        EXPECT_TRUE(o["text"].toString().contains(expected[i].Text_Part))
            << o["text"].toString().toStdString();
        EXPECT_EQ(o["urgent"].toBool(), expected[i].Urgent);
        EXPECT_TRUE(QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs).isValid());
        EXPECT_EQ(o["state"].toObject()["address"].toString(), a.Address());
        EXPECT_FALSE(r.Body.contains(token));
    }
    EXPECT_EQ(Json_Of(messages[1])["state"].toObject()["state"].toString(), "alarm");
    EXPECT_FALSE(out.contains(token));
    EXPECT_FALSE(err.contains(token)) << err.toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

TEST(Cli_Push, Ntfy_Over_Https_With_The_Shops_Ca_And_A_Wrong_Certificate_Refused_And_Said) {
    Test_Certificates shop, other;
    ASSERT_TRUE(shop.Make("shop"));
    ASSERT_TRUE(other.Make("other"));
    Push_Receiver ntfy(&shop), wrong(&other);
    ASSERT_TRUE(ntfy.Start());
    ASSERT_TRUE(wrong.Start());
    Sim_Controller a;
    QTemporaryDir dir;
    const QByteArray token = "tk_ntfy-0f9e-secret";

    auto watch = Start_Talvo({"watch", a.Address(), "--json", "--push", ntfy.Url("/cnc-shop"), "--push",
                              wrong.Url("/elsewhere"), "--push-format", "ntfy", "--push-ca", shop.Ca_File,
                              "--push-events", "alarm", "--push-token-file", Token_File(dir, token)});
    Json_Line_Reader lines(*watch);
    ASSERT_TRUE(lines.Wait_For(State_Is("stopped"), 10s, true));
    // Events start from two statuses that agree: an alarm before them would be the starting point.
    const std::size_t polled = a.Sim.Requests_Of(Cmd_Status_Request).size();
    ASSERT_TRUE(Wait_Until([&] { return a.Sim.Requests_Of(Cmd_Status_Request).size() >= polled + 4; }, 10s));
    // Bounds for a loaded machine: the TLS handshakes of both targets come first.
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    EXPECT_TRUE(ntfy.Wait_For(1, 30s));
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    EXPECT_TRUE(ntfy.Wait_For(2, 30s));
    // A job is not among the events asked for.
    a.Sim.Start_Job({500ms, "JOB-B.NC"});
    ASSERT_TRUE(lines.Wait_For(State_Is("machining")));
    ASSERT_TRUE(lines.Wait_For(State_Is("stopped")));
    EXPECT_FALSE(ntfy.Wait_For(3, 1500ms));
    Terminate(*watch);
    const QByteArray err = watch->readAllStandardError();

    const auto got = ntfy.Messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Path, "/cnc-shop");
    EXPECT_EQ(got[0].Body, "SPINDLE ALARM");
    EXPECT_EQ(got[0].Headers.at("title"), "K4-4321: alarm");
    EXPECT_EQ(got[0].Headers.at("priority"), "high");
    EXPECT_TRUE(got[0].Headers.at("tags").contains("alarm_raised"));
    EXPECT_EQ(got[1].Headers.at("title"), "K4-4321: alarm cleared");
    EXPECT_EQ(got[1].Headers.at("priority"), "default");
    for (const Received& r : got)
        EXPECT_EQ(r.Headers.at("authorization"), "Bearer " + token);
    // The other server's certificate is not from the shop's CA: nothing reaches it, one line says so.
    EXPECT_TRUE(wrong.Messages().empty());
    EXPECT_EQ(err.count("push to " + wrong.Url("/elsewhere").toLatin1() + ": cannot send: its certificate"),
              1)
        << err.toStdString();
    EXPECT_FALSE(err.contains(token));
}

TEST(Cli_Push, A_Receiver_Down_Then_Slow_Then_Back_Gets_Every_Message_Once_And_Polling_Keeps_Its_Tick) {
    Push_Receiver hook;
    ASSERT_TRUE(hook.Start());
    const QString url = hook.Url("/hook");
    hook.Stop();
    Sim_Controller a;
    auto watch = Start_Talvo({"watch", a.Address(), "--json", "--push", url});
    Json_Line_Reader lines(*watch);
    ASSERT_TRUE(lines.Wait_For(State_Is("stopped"), 10s, true));
    a.Sim.Clear_Requests();
    const auto from = sim::Clock::now();

    // Down: two events wait. Each state lasts two more polls: a status the next one does not
    // follow is taken for a stray datagram and raises nothing.
    const auto two_more_polls = [&] {
        const std::size_t seen = a.Sim.Requests_Of(Cmd_Status_Request).size();
        return Wait_Until([&] { return a.Sim.Requests_Of(Cmd_Status_Request).size() >= seen + 4; }, 10s);
    };
    ASSERT_TRUE(two_more_polls()); // the starting point of the events
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    ASSERT_TRUE(lines.Wait_For(State_Is("alarm")));
    ASSERT_TRUE(two_more_polls());
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    ASSERT_TRUE(lines.Wait_For(State_Is("stopped")));
    std::this_thread::sleep_for(2s);
    // Slow: every answer takes 10 s (within the sender's 30 s answer time); two more events meanwhile.
    hook.Set_Delay(10s);
    ASSERT_TRUE(hook.Start());
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 7; });
    ASSERT_TRUE(lines.Wait_For(State_Is("alarm")));
    ASSERT_TRUE(two_more_polls());
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    ASSERT_TRUE(lines.Wait_For(State_Is("stopped")));
    EXPECT_TRUE(hook.Wait_For(4, 60s));
    // Back to quick answers.
    hook.Set_Delay(0ms);
    a.Sim.Start_Job({500ms, "JOB-C.NC"});
    // The last slow answer may still be under way: up to 10 s before the job's message goes.
    EXPECT_TRUE(hook.Wait_For(5, 30s));
    EXPECT_FALSE(hook.Wait_For(6, 1500ms));
    const auto to = sim::Clock::now();
    Terminate(*watch);
    const QByteArray err = watch->readAllStandardError();

    const auto messages = hook.Messages();
    EXPECT_EQ(Events_Of(messages), (QStringList{"alarm_raised", "alarm_cleared", "alarm_raised",
                                                "alarm_cleared", "job_finished"}));
    EXPECT_EQ(err.count("cannot send"), 1) << err.toStdString();
    EXPECT_EQ(err.count("sending again"), 1) << err.toStdString();

    // The poll ticks (a tick asks for the status once or twice at once) kept coming every 200 ms
    // all along; a generous bound for a busy machine, where a send that held the tick would leave
    // a gap of at least the 10 s answer time.
    std::vector<sim::Clock::time_point> ticks;
    for (const auto& r : a.Sim.Requests_Of(Cmd_Status_Request))
        if (r.Time >= from && r.Time <= to && (ticks.empty() || r.Time - ticks.back() > 50ms))
            ticks.push_back(r.Time);
    std::vector<sim::Clock::duration> gaps;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        gaps.push_back(ticks[i] - ticks[i - 1]);
    ASSERT_GT(gaps.size(), 40u);
    EXPECT_LT(*std::max_element(gaps.begin(), gaps.end()), 1000ms);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const auto median = gaps[gaps.size() / 2];
    EXPECT_GT(median, 150ms);
    EXPECT_LT(median, 300ms);
}

TEST(Cli_Push, Bad_Push_Options_Are_Usage_Errors_That_Name_No_Token) {
    QTemporaryDir dir;
    const QByteArray token = "tk_never-shown";
    const QString file = Token_File(dir, token);
    struct Case {
        QStringList Args;
        const char* Says;
    };
    const Case cases[] = {
        {{"--push", "ftp://127.0.0.1/x"}, "is not an http:// or https:// address"},
        // The options' words are tested in process (Command_Table_Test.cpp); one of them here.
        {{"--push", "http://127.0.0.1:9/x", "--push-format", "xml"}, "--push-format: 'xml'"},
        {{"--push", "http://127.0.0.1:9/x", "--push-token-file", dir.filePath("none")},
         "cannot read the push token"},
        {{"--push", "http://127.0.0.1:9/x", "--push-ca", file}, "holds no PEM certificate"},
        // A token goes in clear text only to this computer.
        {{"--push", "http://push.example.invalid/x", "--push-token-file", file},
         "a token is sent only over https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Says);
        const auto r = Run_Talvo(QStringList{"watch", "127.0.0.9"} + c.Args, {}, 10s);
        EXPECT_EQ(r.Exit_Code, 64);
        EXPECT_TRUE(r.Err.contains(c.Says)) << r.Err.toStdString();
        EXPECT_FALSE(r.Err.contains(token));
        EXPECT_FALSE(r.Out.contains(token));
    }
}

} // namespace
} // namespace talvo::test
