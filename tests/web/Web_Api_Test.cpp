// `talvo watch --http` over plain HTTP: the JSON API, the metrics through promtool, the token,
// the Host check, and bad requests that must leave monitoring alone.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "Cli_Fixture.h"
#include "Web_Fixture.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

constexpr char Token[] = "floor-token-0123456789abcdef";

QJsonArray Controllers(quint16 port) {
    const Http_Reply r =
        Http_Request(port, "/api/controllers", {{"Authorization", QByteArray("Bearer ") + Token}});
    return QJsonDocument::fromJson(r.Body).array();
}

QString Write_Token(const QTemporaryDir& dir) {
    return Write_Token_File(dir.path(), Token);
}

TEST(Web_Api, Json_Metrics_Token_And_Host_Check) {
    Sim_Controller a, b;
    a.Sim.Set_Identity({1101, 2.5f, "A"});
    b.Sim.Set_Identity({1102, 2.5f, "B"});
    QTemporaryDir dir;
    Served watch = Start_Served({"watch", a.Address(), b.Address(), "--json", "--http", "127.0.0.1:0",
                                 "--http-token", Write_Token(dir), "--http-allow-host", "floor.example"});
    ASSERT_NE(watch.Port, 0);
    const quint16 port = watch.Port;
    const QByteArray bearer = QByteArray("Bearer ") + Token;
    ASSERT_TRUE(Wait_Until(
        [&] {
            const QJsonArray all = Controllers(port);
            return all.size() == 2 && all[0].toObject()["online"].toBool() &&
                   all[1].toObject()["online"].toBool();
        },
        10s));

    // The same fields as the state object of --json (and status --json), plus the two "since" ones
    // and the two of the timeline.
    Json_Line_Reader lines(*watch.Process);
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    ASSERT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"] == "alarm"; }));
    ASSERT_TRUE(Wait_Until([&] { return Controllers(port)[0].toObject()["state"] == "alarm"; }, 3s));
    const QJsonObject first = Controllers(port)[0].toObject();
    QStringList api_keys = first.keys();
    for (const char* extra : {"state_since", "offline_since", "no_answer_yet", "monitor_down_since",
                              "current_interval", "utilisation_today", "today_seconds", "shift"})
        api_keys.removeAll(extra);
    EXPECT_EQ(api_keys, lines.Lines().last().keys());
    EXPECT_EQ(first["no_answer_yet"], false);
    EXPECT_TRUE(first["monitor_down_since"].isNull());
    EXPECT_EQ(first["current_interval"].toObject()["state"], "alarm");
    EXPECT_TRUE(first["current_interval"].toObject()["end"].isNull());
    // Stopped, then in alarm: observed today, not machining.
    EXPECT_EQ(first["utilisation_today"], 0.0);

    const Http_Reply one = Http_Request(port, "/api/controllers/K4-1101", {{"Authorization", bearer}});
    EXPECT_EQ(one.Status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(one.Body).object()["state_text"], "SPINDLE ALARM");
    EXPECT_EQ(
        QJsonDocument::fromJson(
            Http_Request(port, "/api/controllers/" + b.Address().toUtf8(), {{"Authorization", bearer}}).Body)
            .object()["controller"],
        "K4-1102");
    EXPECT_EQ(Http_Request(port, "/api/controllers/K4-9999", {{"Authorization", bearer}}).Status, 404);

    // A finished job: in /api/jobs, filtered by since; a malformed since is refused.
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    b.Sim.Start_Job({600ms, "JOB-B.NC"});
    ASSERT_TRUE(Wait_Until(
        [&] {
            return !QJsonDocument::fromJson(Http_Request(port, "/api/jobs", {{"Authorization", bearer}}).Body)
                        .array()
                        .isEmpty();
        },
        10s));
    const QJsonObject job =
        QJsonDocument::fromJson(
            Http_Request(port, "/api/jobs?since=2000-01-01T00:00:00Z", {{"Authorization", bearer}}).Body)
            .array()[0]
            .toObject();
    EXPECT_EQ(job["program"], "JOB-B.NC");
    EXPECT_EQ(job["controller"], "K4-1102");
    EXPECT_EQ(
        QJsonDocument::fromJson(
            Http_Request(port, "/api/jobs?since=2999-01-01T00:00:00Z", {{"Authorization", bearer}}).Body)
            .array()
            .size(),
        0);
    EXPECT_EQ(Http_Request(port, "/api/jobs?since=yesterday", {{"Authorization", bearer}}).Status, 400);

    // Without the token, or with a wrong one: 401 and nothing else.
    for (const QByteArray& path : {QByteArray("/"), QByteArray("/api/controllers"), QByteArray("/metrics"),
                                   QByteArray("/dashboard.js"), QByteArray("/live")}) {
        SCOPED_TRACE(path.toStdString());
        const Http_Reply none = Http_Request(port, path);
        EXPECT_EQ(none.Status, 401);
        EXPECT_EQ(none.Body, "Unauthorized.\n");
        EXPECT_EQ(Http_Request(port, path, {{"Authorization", "Bearer floor-token-0123456789abcdeX"}}).Status,
                  401);
        EXPECT_EQ(Http_Request(port, path, {{"Cookie", "talvo_token=wrong"}}).Status, 401);
    }

    // Once in the address: traded for an HttpOnly, SameSite=Strict cookie, and gone from the address.
    const Http_Reply traded = Http_Request(port, QByteArray("/?token=") + Token);
    EXPECT_EQ(traded.Status, 303);
    EXPECT_EQ(traded.Header("Location"), "/");
    const QByteArray cookie = traded.Header("Set-Cookie");
    EXPECT_TRUE(cookie.contains("HttpOnly")) << cookie.toStdString();
    EXPECT_TRUE(cookie.contains("SameSite=Strict")) << cookie.toStdString();
    EXPECT_EQ(Http_Request(port, "/", {{"Cookie", cookie.split(';').first()}}).Status, 200);

    // The Host header: the listening address, localhost on loopback, or an allowed name; the port must match.
    struct Host_Case {
        QByteArray Host;
        int Status;
    };
    const QByteArray p = QByteArray::number(port);
    // Each request goes to the server on 127.0.0.1; the names and addresses are only the text of
    // its Host header.
    for (const Host_Case& c : {Host_Case{"127.0.0.1:" + p, 200}, Host_Case{"localhost:" + p, 200},
                               Host_Case{"FLOOR.example:" + p, 200}, Host_Case{"floor.example", 200},
                               Host_Case{"evil.example:" + p, 421}, Host_Case{"127.0.0.1:1", 421},
                               Host_Case{"10.0.0.1:" + p, 421}, Host_Case{"", 421}}) {
        SCOPED_TRACE(c.Host.toStdString());
        EXPECT_EQ(Http_Request(port, "/api/controllers", {{"Authorization", bearer}},
                               c.Host.isEmpty() ? " " : c.Host)
                      .Status,
                  c.Status);
    }

    // Read-only, no CORS, and a policy without inline scripts or other origins.
    const Http_Reply page =
        Http_Request(port, "/", {{"Authorization", bearer}, {"Origin", "http://evil.example"}});
    EXPECT_TRUE(page.Header("Access-Control-Allow-Origin").isEmpty());
    const QByteArray policy = page.Header("Content-Security-Policy");
    EXPECT_TRUE(policy.contains("script-src 'self'")) << policy.toStdString();
    EXPECT_TRUE(policy.contains("default-src 'none'")) << policy.toStdString();
    EXPECT_FALSE(policy.contains("unsafe")) << policy.toStdString();
    EXPECT_FALSE(page.Body.contains("<script>"));
    EXPECT_EQ(Http_Request(port, "/api/controllers", {{"Authorization", bearer}}, {}, "POST").Status, 405);
    EXPECT_EQ(Http_Request(port, "/api/controllers", {{"Authorization", bearer}}, {}, "DELETE").Status, 405);

    // The metrics: promtool finds nothing to say, and the series tell the state.
    const Http_Reply metrics = Http_Request(port, "/metrics", {{"Authorization", bearer}});
    EXPECT_EQ(metrics.Status, 200);
    EXPECT_TRUE(metrics.Header("Content-Type").startsWith("text/plain; version=0.0.4"));
    const QByteArray a_labels = "controller=\"K4-1101\",address=\"" + a.Address().toUtf8() + "\"";
    EXPECT_TRUE(metrics.Body.contains("talvo_controller_online{" + a_labels + "} 1"))
        << metrics.Body.toStdString();
    EXPECT_TRUE(metrics.Body.contains("talvo_controller_state{" + a_labels + ",state=\"stopped\"} 1"));
    EXPECT_TRUE(metrics.Body.contains("talvo_controller_state{" + a_labels + ",state=\"alarm\"} 0"));
    EXPECT_TRUE(metrics.Body.contains("talvo_controller_jobs_finished_total{controller=\"K4-1102\""));
    ASSERT_FALSE(QStringLiteral(PROMTOOL_PATH).isEmpty()) << "promtool (package prometheus) is missing";
    QProcess promtool;
    End_With_Test_Process(promtool);
    promtool.start(QStringLiteral(PROMTOOL_PATH), {"check", "metrics"});
    promtool.write(metrics.Body);
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(20000));
    EXPECT_EQ(promtool.exitCode(), 0);
    EXPECT_EQ(promtool.readAllStandardOutput() + promtool.readAllStandardError(), QByteArray());

    // The token never reaches the program's output.
    Terminate(*watch.Process);
    const QByteArray all = watch.Process->readAllStandardOutput() + watch.Process->readAllStandardError();
    EXPECT_FALSE(all.contains(Token));
}

TEST(Web_Api, Floods_Half_Open_And_Huge_Requests_Leave_Monitoring_Alone) {
    // A thousand sockets need more descriptors than the usual soft limit of this process.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &limit);

    Sim_Controller a;
    a.Sim.Set_Identity({1201, 2.5f, "A"});
    Served watch = Start_Served({"watch", a.Address(), "--json", "--http", "127.0.0.1:0"});
    ASSERT_NE(watch.Port, 0);
    Json_Line_Reader lines(*watch.Process);
    ASSERT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"] == "stopped"; }, 10s, true));

    // A request that never ends, first.
    QTcpSocket half;
    half.connectToHost(QHostAddress::LocalHost, watch.Port);
    ASSERT_TRUE(half.waitForConnected(3000));
    half.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
    half.waitForBytesWritten(1000);

    // A thousand connections at once that send nothing; most are closed at once (the cap).
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 1000; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        flood.back()->connectToHost(QHostAddress::LocalHost, watch.Port);
    }
    // Meanwhile the controller raises an alarm: monitoring sees it as ever.
    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 5; });
    EXPECT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"] == "alarm"; }, 5s));
    // The cap: no more than 256 connections stay open (plus what waits in the listen queue); the
    // others are closed at once. Without it all thousand would stay.
    const auto open = [&] {
        return std::count_if(flood.begin(), flood.end(),
                             [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    EXPECT_TRUE(Wait_Until([&] { return open() <= 256 + 64; }, 10s)) << open() << " of 1000 open";
    // The half request stays until the request time (10 s) is up, then it is closed.
    EXPECT_EQ(half.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(Wait_Until([&] { return half.state() == QAbstractSocket::UnconnectedState; }, 25s));
    flood.clear();

    // A huge header gets an error or the door; an unknown path a 404; the API answers as before.
    const Http_Reply huge = Http_Request(watch.Port, "/", {{"X-Huge", QByteArray(200 * 1024, 'x')}});
    EXPECT_TRUE(huge.Status == 0 || huge.Status >= 400) << huge.Status;
    EXPECT_EQ(Http_Request(watch.Port, "/no/such/page").Status, 404);
    EXPECT_EQ(Http_Request(watch.Port, "/api/controllers").Status, 200);

    a.Sim.Update_Machine([](sim::Sim_Machine& m) { m.Alarm_Code = 255; });
    EXPECT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"] == "stopped"; }, 5s));
    EXPECT_EQ(QJsonDocument::fromJson(Http_Request(watch.Port, "/api/controllers").Body)
                  .array()[0]
                  .toObject()["state"],
              "stopped");
    EXPECT_EQ(watch.Process->state(), QProcess::Running);
    Terminate(*watch.Process);
}

TEST(Web_Api, Usage_Errors_Of_The_Web_Options) {
    struct Case {
        QStringList Args;
        int Exit;
    };
    QTemporaryDir dir;
    for (const Case& c :
         {Case{{"watch", "127.0.0.1", "--http", "nowhere:80"}, 64},
          Case{{"watch", "127.0.0.1", "--http", "127.0.0.1:70000"}, 64},
          Case{{"watch", "127.0.0.1", "--http-token", "x"}, 64}, Case{{"dashboard", "--http", "0"}, 64},
          Case{{"dashboard", "--mqtt", "127.0.0.1", "--http", "0", "127.0.0.1"}, 64},
          Case{{"dashboard", "--mqtt", "127.0.0.1", "--http", "0", "--http-token", dir.filePath("missing")},
               66}}) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const Run_Result r = Run_Talvo(c.Args, {}, 20s);
        EXPECT_EQ(r.Exit_Code, c.Exit) << r.Err.toStdString();
        EXPECT_FALSE(r.Err.isEmpty());
    }
}

// Bound on every address, the page is told at addresses a tablet can open, and without a token
// the user is warned that the whole network can read it. Only loopback is ever sent to.
TEST(Web_Api, Every_Address_Tells_Usable_Addresses_And_Warns_Without_A_Token) {
    Sim_Controller a;
    QTemporaryDir dir;
    const QString token = Write_Token(dir);
    struct Case {
        const char* Listen;
        bool With_Token;
        bool Warned;
    };
    for (const Case& c : {Case{"0.0.0.0:0", false, true}, Case{"0.0.0.0:0", true, false},
                          Case{"127.0.0.1:0", false, false}}) {
        SCOPED_TRACE(std::string(c.Listen) + (c.With_Token ? " with token" : ""));
        QStringList args{"watch", a.Address(), "--http", c.Listen};
        if (c.With_Token)
            args << "--http-token" << token;
        Served watch = Start_Served(args);
        ASSERT_NE(watch.Port, 0) << watch.Err.toStdString();
        // The 127.0.0.1 line comes last.
        const QByteArray local = "http://127.0.0.1:" + QByteArray::number(watch.Port) + "/";
        EXPECT_TRUE(Wait_Until(
            [&] {
                watch.Process->waitForReadyRead(20);
                watch.Err += watch.Process->readAllStandardError();
                return watch.Err.contains(local);
            },
            5s))
            << watch.Err.toStdString();
        const QString err = QString::fromUtf8(watch.Err);
        EXPECT_EQ(err.contains("anyone on the network can read the floor; give --http-token"), c.Warned)
            << err.toStdString();
        EXPECT_FALSE(err.contains("http://0.0.0.0")) << err.toStdString();
        EXPECT_FALSE(err.contains(Token));
        EXPECT_EQ(Http_Request(watch.Port, "/api/controllers").Status, c.With_Token ? 401 : 200);
        Terminate(*watch.Process);
    }
}

} // namespace
} // namespace talvo::test
