// The dashboard's HTTP server under attack, against the real `talvo watch --http` on loopback:
// requests past the caps, bodies, refused requests that would keep connections, simultaneous
// handshakes, while monitoring's polls are timed at the simulator; and `talvo dashboard
// --max-controllers` against a publisher that invents controllers.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "Cli_Fixture.h"
#include "Mqtt_Broker.h"
#include "Web_Fixture.h"
#include "link/Command_Codes.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// What talvo watch may take under attack. AddressSanitizer's quarantine (256 MB) and shadow memory
// come on top in that build; unbounded buffering would still take gigabytes.
#if defined(__SANITIZE_ADDRESS__)
constexpr double Memory_Limit_Mb = 700;
#else
constexpr double Memory_Limit_Mb = 100;
#endif

constexpr char Attack_Token[] = "attack-token-0123456789abcdef";

void Enough_Descriptors() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Linux only: the most memory the process has held (VmHWM), in MB; -1 when unknown.
double Peak_Memory_Mb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

std::unique_ptr<QTcpSocket> Connect_From(const char* source, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(QString::fromLatin1(source)));
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

// The status of the answer on socket ("HTTP/1.1 431 ..."); 0 when closed without one.
int Answer_Status(QTcpSocket& socket, QByteArray& seen, std::chrono::milliseconds timeout = 5s) {
    Wait_Until(
        [&] {
            seen += socket.readAll();
            return seen.contains("\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeout);
    seen += socket.readAll();
    return seen.startsWith("HTTP/1.1 ") ? seen.mid(9, 3).toInt() : 0;
}

TEST(Web_Attack, Requests_Past_The_Caps_Are_Refused_From_Their_First_Bytes) {
    Sim_Controller a;
    Served watch = Start_Served({"watch", a.Address(), "--http", "127.0.0.1:0"});
    ASSERT_NE(watch.Port, 0);
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(watch.Port) + "\r\n";
    QByteArray many_headers;
    while (many_headers.size() < 40 * 1024)
        many_headers += "X-Many: " + QByteArray(100, 'm') + "\r\n";
    struct Case {
        const char* Name;
        QByteArray Sent; // never the end of a request unless the case is allowed
        int Status;
    };
    for (const Case& c : {
             Case{"request line of 9 KB", "GET /" + QByteArray(9 * 1024, 'a'), 414},
             Case{"one header line without end",
                  "GET / HTTP/1.1\r\n" + host + "X-A: " + QByteArray(40 * 1024, 'B'), 431},
             Case{"headers over 32 KB", "GET / HTTP/1.1\r\n" + host + many_headers, 431},
             Case{"huge Content-Length", "POST / HTTP/1.1\r\n" + host + "Content-Length: 10000000000\r\n\r\n",
                  413},
             Case{"chunked body", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 413},
             Case{"GET with a body", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\n", 413},
             Case{"empty body", "GET /api/controllers HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n",
                  200},
         }) {
        SCOPED_TRACE(c.Name);
        auto socket = Connect_From("127.0.0.1", watch.Port);
        ASSERT_TRUE(socket->waitForConnected(3000));
        socket->write(c.Sent);
        QByteArray seen;
        EXPECT_EQ(Answer_Status(*socket, seen), c.Status) << seen.left(200).toStdString();
        if (c.Status != 200) {
            // The rest is not read: the connection ends with the answer.
            EXPECT_TRUE(Wait_Until([&] { return socket->state() == QAbstractSocket::UnconnectedState; }, 5s));
        }
    }
    EXPECT_EQ(Http_Request(watch.Port, "/api/controllers").Status, 200);
    Terminate(*watch.Process);
}

TEST(Web_Attack, Pipelined_Requests_Of_A_Client_That_Never_Reads_Wait_For_It) {
    Sim_Controller a;
    Served watch = Start_Served({"watch", a.Address(), "--http", "127.0.0.1:0"});
    ASSERT_NE(watch.Port, 0);
    // 20 000 requests for the 12 KB script in one go (240 MB of answers), none of them read.
    const QByteArray one =
        "GET /dashboard.js HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(watch.Port) + "\r\n\r\n";
    auto socket = Connect_From("127.0.0.1", watch.Port);
    ASSERT_TRUE(socket->waitForConnected(3000));
    socket->setReadBufferSize(4096);
    for (int i = 0; i < 20000; ++i)
        socket->write(one);
    Wait_Until([&] { return socket->bytesToWrite() == 0; }, 5s);
    Wait_Until([&] { return false; }, 2s);
    const double peak_mb = Peak_Memory_Mb(watch.Process->processId());
    EXPECT_GT(peak_mb, 0);
    EXPECT_LT(peak_mb, Memory_Limit_Mb);
    // The client reads at last: its answers come, in order, the first one whole.
    socket->setReadBufferSize(0);
    QByteArray seen;
    EXPECT_EQ(Answer_Status(*socket, seen), 200);
    EXPECT_EQ(Http_Request(watch.Port, "/api/controllers").Status, 200);
    Terminate(*watch.Process);
}

TEST(Web_Attack, A_Hundred_Hostile_Connections_Neither_Stall_Monitoring_Nor_Grow_Memory) {
    Enough_Descriptors();
    Sim_Controller a;
    Served watch = Start_Served({"watch", a.Address(), "--json", "--http", "127.0.0.1:0"});
    ASSERT_NE(watch.Port, 0);
    Json_Line_Reader lines(*watch.Process);
    ASSERT_TRUE(lines.Wait_For([](const QJsonObject& o) { return o["state"] == "stopped"; }, 10s, true));
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(watch.Port) + "\r\n";
    // 60 endless header lines, 20 endless bodies by length and 20 chunked, from four addresses,
    // each opened again as soon as it is closed.
    const QByteArray heads[] = {
        "GET / HTTP/1.1\r\n" + host + "X-A: ",
        "POST / HTTP/1.1\r\n" + host + "Content-Length: 100000000000\r\n\r\n",
        "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nffffff\r\n",
    };
    const char* sources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    struct Attacker {
        std::unique_ptr<QTcpSocket> Socket;
        const QByteArray* Head;
        const char* Source;
    };
    std::vector<Attacker> attackers;
    for (int i = 0; i < 100; ++i)
        attackers.push_back({nullptr, &heads[i < 60 ? 0 : i < 80 ? 1 : 2], sources[i % 4]});
    const QByteArray chunk(16 * 1024, 'B');
    qint64 reopened = 0;
    a.Sim.Clear_Requests();
    const auto started = sim::Clock::now();
    QElapsedTimer attack;
    attack.start();
    while (attack.elapsed() < 8000) {
        for (Attacker& at : attackers) {
            if (!at.Socket || at.Socket->state() == QAbstractSocket::UnconnectedState) {
                reopened += at.Socket ? 1 : 0;
                at.Socket = Connect_From(at.Source, watch.Port);
                at.Socket->write(*at.Head);
            } else if (at.Socket->state() == QAbstractSocket::ConnectedState &&
                       at.Socket->bytesToWrite() < 64 * 1024) {
                at.Socket->write(chunk);
                at.Socket->readAll();
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const auto ended = sim::Clock::now();
    const double peak_mb = Peak_Memory_Mb(watch.Process->processId());
    attackers.clear();

    // Status polls went on all the time: none more than a second after the one before.
    std::vector<sim::Clock::time_point> polls{started};
    for (const sim::Sim_Request& r : a.Sim.Requests_Of(Cmd_Status_Request))
        polls.push_back(r.Time);
    polls.push_back(ended);
    std::chrono::milliseconds longest{0};
    for (std::size_t i = 1; i < polls.size(); ++i)
        longest =
            std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(polls[i] - polls[i - 1]));
    EXPECT_LT(longest, 1000ms) << polls.size() - 2 << " polls in 8 s";
    std::cerr << "[ figures ] longest poll gap " << longest.count() << " ms, " << polls.size() - 2
              << " polls, peak memory " << peak_mb << " MB, " << reopened
              << " attacks refused and opened again\n";
    // Each attack was refused and closed early, and opened again.
    EXPECT_GT(reopened, 100);
    EXPECT_GT(peak_mb, 0);
    EXPECT_LT(peak_mb, Memory_Limit_Mb);
    // And the server still answers.
    EXPECT_EQ(Http_Request(watch.Port, "/api/controllers").Status, 200);
    Terminate(*watch.Process);
}

TEST(Web_Attack, Refused_Requests_Keep_No_Connection_And_One_Peer_Cannot_Lock_Out_Another) {
    Enough_Descriptors();
    QTemporaryDir dir;
    Sim_Controller a;
    Served watch = Start_Served({"watch", a.Address(), "--http", "127.0.0.1:0", "--http-token",
                                 Write_Token_File(dir.path(), Attack_Token)});
    ASSERT_NE(watch.Port, 0);
    const QByteArray refused =
        "GET /api/controllers HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(watch.Port) + "\r\n\r\n";
    // 300 connections from two other addresses, each with a refused request every 2 s.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 300; ++i)
        idle.push_back(Connect_From(i % 2 ? "127.0.0.2" : "127.0.0.3", watch.Port));
    const auto open = [&] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    };
    const auto refresh = [&] {
        for (auto& s : idle)
            if (s->state() == QAbstractSocket::ConnectedState) {
                s->write(refused);
                s->readAll();
            }
    };
    Wait_Until([&] { return false; }, 1s);
    refresh();
    const auto user = [&] {
        return Http_Request(watch.Port, "/api/controllers",
                            {{"Authorization", QByteArray("Bearer ") + Attack_Token}})
            .Status;
    };
    // The user on 127.0.0.1 is served beside them: each of the others holds at most its share.
    EXPECT_EQ(user(), 200) << open() << " others open";
    // Refused requests do not keep a connection: all are closed after the request time (10 s).
    QElapsedTimer clock;
    clock.start();
    while (open() > 0 && clock.elapsed() < 25000) {
        Wait_Until([&] { return false; }, 2s);
        refresh();
    }
    EXPECT_EQ(open(), 0) << "after " << clock.elapsed() << " ms";
    EXPECT_EQ(user(), 200);
    Terminate(*watch.Process);
}

TEST(Web_Attack, Simultaneous_Handshakes_Stay_Within_The_Live_Page_Limit) {
    Enough_Descriptors();
    Sim_Controller a;
    Served watch = Start_Served({"watch", a.Address(), "--http", "127.0.0.1:0"});
    ASSERT_NE(watch.Port, 0);
    const QByteArray handshake =
        "GET /live HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(watch.Port) +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // From several addresses, so that the limit per peer does not stand in for the page limit.
    const char* sources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
    std::vector<std::unique_ptr<QTcpSocket>> pages;
    for (int i = 0; i < 100; ++i)
        pages.push_back(Connect_From(sources[i % 3], watch.Port));
    ASSERT_TRUE(Wait_Until([&] {
        return std::all_of(pages.begin(), pages.end(),
                           [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    }));
    for (auto& s : pages)
        s->write(handshake);
    std::vector<QByteArray> seen(pages.size());
    Wait_Until(
        [&] {
            bool all = true;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                seen[i] += pages[i]->readAll();
                all = all && seen[i].contains("\r\n");
            }
            return all;
        },
        10s);
    int upgraded = 0;
    int refused = 0;
    for (const QByteArray& s : seen) {
        upgraded += s.startsWith("HTTP/1.1 101 ");
        refused += s.startsWith("HTTP/1.1 503 ");
    }
    EXPECT_EQ(upgraded, 64);
    EXPECT_EQ(refused, 36);
    Wait_Until([&] { return false; }, 3s);
    const auto open = std::count_if(pages.begin(), pages.end(), [](const auto& s) {
        return s->state() == QAbstractSocket::ConnectedState;
    });
    EXPECT_LE(open, 64);
    Terminate(*watch.Process);
}

TEST(Web_Attack, Dashboard_Takes_No_More_Controllers_Than_Its_Limit_And_Says_So_Once) {
    Broker broker;
    ASSERT_TRUE(broker.Start());
    Served dashboard = Start_Served({"dashboard", "--mqtt", broker.Address(), "--topic", "plant", "--http",
                                     "127.0.0.1:0", "--max-controllers", "3"});
    ASSERT_NE(dashboard.Port, 0);
    for (int i = 1; i <= 6; ++i) {
        const QString name = QStringLiteral("K4-90%1").arg(i);
        ASSERT_TRUE(broker.Publish(QStringLiteral("plant/%1/state").arg(name),
                                   QJsonDocument(QJsonObject{{"controller", name}, {"state", "stopped"}})
                                       .toJson(QJsonDocument::Compact),
                                   true));
    }
    const auto shown = [&] {
        return QJsonDocument::fromJson(Http_Request(dashboard.Port, "/api/controllers").Body).array().size();
    };
    EXPECT_TRUE(Wait_Until([&] { return shown() == 3; }, 10s)) << shown();
    Wait_Until([&] { return false; }, 1s);
    EXPECT_EQ(shown(), 3);
    EXPECT_EQ(Http_Request(dashboard.Port, "/api/controllers/K4-906").Status, 404);
    Terminate(*dashboard.Process);
    const QByteArray err = dashboard.Err + dashboard.Process->readAllStandardError();
    EXPECT_EQ(err.count("--max-controllers"), 1) << err.toStdString();

    const Run_Result bad =
        Run_Talvo({"dashboard", "--mqtt", "127.0.0.1", "--http", "0", "--max-controllers", "0"}, {}, 20s);
    EXPECT_EQ(bad.Exit_Code, 64);
    EXPECT_TRUE(bad.Err.contains("--max-controllers"));
}

} // namespace
} // namespace talvo::test
