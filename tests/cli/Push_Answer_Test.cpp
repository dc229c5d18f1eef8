// What a push receiver answers cannot hold the sender, fill its memory or reach a terminal raw,
// and an address cannot carry a secret in clear text to another computer. Receivers listen on
// 127.0.0.1; the other addresses are only checked, never sent to.

#include <atomic>
#include <future>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "push/Push_Sender.h"
#include "push/Push_Settings.h"

namespace talvo::push {
namespace {

using namespace std::chrono_literals;

// This process's resident memory in MB; -1 where the system does not say.
[[maybe_unused]] long Resident_Mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return -1;
}

enum class Answer {
    Endless,    // 200, then a body that never ends
    Trickle,    // 200, then a byte now and then, never the whole body
    Bad_Reason, // 500 with escape sequences in its reason phrase
};

// One hostile receiver on 127.0.0.1, on a thread of its own with blocking sockets.
class Hostile_Receiver {
  public:
    explicit Hostile_Receiver(Answer answer) : How(answer) {
        std::promise<quint16> port;
        auto bound = port.get_future();
        Thread = std::thread([this, &port] { Run(port); });
        Port = bound.get();
    }
    ~Hostile_Receiver() {
        Stop = true;
        Thread.join();
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/hook").arg(Port); }
    // Connections the sender ended while the answer was still coming.
    int Cut_Off() const { return Cut; }
    qint64 Sent() const { return Sent_Bytes; }

  private:
    void Run(std::promise<quint16>& port) {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        while (!Stop) {
            if (!server.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray request;
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(2000))
                request += socket->readAll();
            Serve(*socket);
        }
    }
    void Serve(QTcpSocket& socket) {
        if (How == Answer::Bad_Reason) {
            socket.write("HTTP/1.1 500 \x1b]0;PWNED\x07 Oops\x1b[2J\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n");
            socket.waitForBytesWritten(2000);
            socket.disconnectFromHost();
            return;
        }
        socket.write(How == Answer::Endless ? "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n"
                                            : "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
        const QByteArray chunk(How == Answer::Endless ? 64 * 1024 : 1, 'x');
        while (!Stop && socket.state() == QAbstractSocket::ConnectedState) {
            Sent_Bytes += socket.write(chunk);
            socket.waitForBytesWritten(200);
            socket.waitForReadyRead(How == Answer::Endless ? 0 : 50); // notices a close
        }
        if (!Stop)
            ++Cut;
    }

    const Answer How;
    std::atomic<bool> Stop{false};
    std::atomic<int> Cut{0};
    std::atomic<qint64> Sent_Bytes{0};
    quint16 Port = 0;
    std::thread Thread;
};

// The first line the sender says to a receiver, waiting on this thread's event loop for it and,
// when asked, for the sender to end the connection or for 200 MB to have been sent.
struct Outcome {
    QString Line;
    bool Cut_Off = false;
};
Outcome Send_To(const Hostile_Receiver& receiver, Target_Options options, bool wait_cut_off) {
    options.Url = QUrl(receiver.Url());
    QNetworkAccessManager network;
    QStringList lines;
    Push_Sender sender(network, std::move(options), [&](const QString& line) { lines << line; });
    sender.Send({"{}", "application/json", {}});
    QElapsedTimer waited;
    waited.start();
    const auto done = [&] { return receiver.Cut_Off() > 0 || receiver.Sent() > (qint64(200) << 20); };
    while ((lines.isEmpty() || (wait_cut_off && !done())) && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return {lines.value(0), receiver.Cut_Off() > 0};
}

TEST(Push_Answer, A_Receiver_That_Never_Stops_Answering_Is_Cut_Off_With_Its_Reason) {
    struct Case {
        Answer How;
        const char* Says;
    };
    for (const Case& c : {Case{Answer::Endless, "cannot send: its answer is longer than 64 KB"},
                          Case{Answer::Trickle, "cannot send: no whole answer within 1.5 s"}}) {
        SCOPED_TRACE(c.Says);
        Hostile_Receiver receiver(c.How);
        Target_Options options;
        options.Attempt_Time = 1500ms;
        const Outcome out = Send_To(receiver, options, true);
        EXPECT_TRUE(out.Line.contains(c.Says)) << out.Line.toStdString();
        // Either the connection was ended, or what still comes is let go: memory stays far below
        // the 200 MB sent (Qt may go on reading an endless answer it was told to abort).
        EXPECT_TRUE(out.Cut_Off || receiver.Sent() > (qint64(200) << 20));
        // AddressSanitizer keeps up to 256 MB of freed memory in quarantine, so the figure only
        // counts in the other builds.
#if !defined(__SANITIZE_ADDRESS__)
        const long mb = Resident_Mb();
        if (mb >= 0) {
            EXPECT_LT(mb, 100) << receiver.Sent() / (1 << 20) << " MB sent";
        }
#endif
    }
}

TEST(Push_Answer, The_Receivers_Reason_Phrase_Reaches_A_Line_Without_Control_Characters) {
    Hostile_Receiver receiver(Answer::Bad_Reason);
    const QString line = Send_To(receiver, {}, false).Line;
    EXPECT_TRUE(line.contains("cannot send: the server answered 500")) << line.toStdString();
    EXPECT_TRUE(line.contains("PWNED"));
    for (const QChar c : line)
        EXPECT_TRUE(c.isPrint()) << "U+" << std::hex << static_cast<unsigned>(c.unicode());
}

TEST(Push_Answer, A_Secret_In_The_Address_Goes_In_Clear_Text_Only_To_This_Computer) {
    struct Case {
        const char* Url;
        bool Refused;
    };
    const Case cases[] = {
        {"http://alice:pw-s3cr3t@push.example.invalid/x", true},
        {"http://push.example.invalid/x?auth=pw-s3cr3t", true},
        {"http://push.example.invalid/x?topic=a&Access_Token=pw-s3cr3t", true},
        {"http://push.example.invalid/x?apikey=pw-s3cr3t", true},
        {"http://push.example.invalid/x?sig=pw-s3cr3t", true},
        // Not a secret, or not in clear text, or not leaving this computer.
        {"http://push.example.invalid/x?topic=alarms", false},
        {"https://alice:pw-s3cr3t@push.example.invalid/x?auth=pw-s3cr3t", false},
        {"http://alice:pw-s3cr3t@127.0.0.1:9/x?token=pw-s3cr3t", false},
        {"http://localhost:9/x?apikey=pw-s3cr3t", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        Push_Settings settings;
        settings.Targets = {c.Url};
        QString error;
        const auto plan = Make_Push_Plan(settings, error);
        EXPECT_EQ(!plan, c.Refused);
        if (c.Refused) {
            EXPECT_TRUE(error.contains("in the address is sent only over https://")) << error.toStdString();
        }
        EXPECT_FALSE(error.contains("s3cr3t")) << error.toStdString();
    }
}

} // namespace
} // namespace talvo::push
