// Two `talvo watch` on one controller: the second hears at once who follows it, the first hears
// once who came, and the claim answers anyone only with a short, printable line.

#include <algorithm>
#include <memory>
#include <vector>

#include <QLocalSocket>
#include <QProcess>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "controller/Controller_Claim.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// `talvo watch ADDRESS --json` with standard error and output in one stream, in the order written.
class Merged_Watch {
  public:
    explicit Merged_Watch(const QString& address) {
        Process.setProcessEnvironment(Cli_Environment());
        Process.setProcessChannelMode(QProcess::MergedChannels);
        End_With_Test_Process(Process);
        Process.start(QStringLiteral(TALVO_CLI_PATH), {"watch", address, "--json"});
        Process.waitForStarted();
    }
    ~Merged_Watch() { Terminate(Process); }
    // Waits until the output so far holds the text.
    bool Wait_For(const QByteArray& text, std::chrono::milliseconds limit = 10s) {
        return Wait_Until(
            [&] {
                Process.waitForReadyRead(20);
                Out += Process.readAll();
                return Out.contains(text);
            },
            limit);
    }
    QByteArray Who() const {
        return "talvo watch (pid " + QByteArray::number(Process.processId()) + ", user ";
    }

    QProcess Process;
    QByteArray Out;
};

// A client of the claim on the address, as another program would be.
void Connect_Claim(QLocalSocket& socket, const QString& address) {
#if defined(Q_OS_LINUX)
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
#endif
    socket.connectToServer(Claim_Server_Name(address.toStdString()));
}

// What the claim's holder says to a client that asks; empty when nobody holds it.
QByteArray Ask_Claim(const QString& address) {
    QLocalSocket socket;
    Connect_Claim(socket, address);
    if (!socket.waitForConnected(1000))
        return {};
    socket.write("ask\n");
    QByteArray line;
    while (!line.contains('\n') && socket.waitForReadyRead(2000))
        line += socket.readAll();
    return line;
}

TEST(Cli_Watch_Claim, A_Second_Watch_Says_So_At_Once_The_First_Once_And_The_Claim_Goes_On) {
    Sim_Controller a;
    const QByteArray address = a.Address().toUtf8();
    Merged_Watch first(a.Address());
    ASSERT_TRUE(first.Wait_For(R"("state":"stopped")"));
    EXPECT_FALSE(first.Out.contains("already followed")) << first.Out.toStdString();

    Merged_Watch second(a.Address());
    // Said before its first state line: at its start, not when replies go missing.
    ASSERT_TRUE(second.Wait_For("{")) << second.Out.toStdString();
    const QByteArray said = second.Out.left(second.Out.indexOf('{'));
    EXPECT_TRUE(said.contains("talvo: " + address + " is already followed by " + first.Who()))
        << said.toStdString();
    EXPECT_TRUE(
        said.contains(" on this computer; the controller answers one program only, so both would lose "
                      "replies\n"))
        << said.toStdString();

    const QByteArray came = "talvo: " + second.Who();
    ASSERT_TRUE(first.Wait_For(came));
    EXPECT_TRUE(first.Wait_For(") started to follow " + address + " as well\n"));
    // Once: the second, which follows without the claim, asks again every few seconds to take it
    // when the first ends; that is not news.
    ASSERT_TRUE(Wait_Until([&] { return Ask_Claim(a.Address()).startsWith(first.Who()); }));
    first.Wait_For("never said", std::chrono::milliseconds(Controller_Claim::Retry_Ms + 1000));
    EXPECT_EQ(first.Out.count(came), 1) << first.Out.toStdString();
    EXPECT_EQ(first.Out.count("started to follow"), 1) << first.Out.toStdString();
    EXPECT_EQ(second.Out.count("already followed"), 1) << second.Out.toStdString();

    // The first ends: the second takes the claim, and a third hears of the second.
    Terminate(first.Process);
    ASSERT_TRUE(Wait_Until([&] { return Ask_Claim(a.Address()).startsWith(second.Who()); }, 20s));
    Merged_Watch third(a.Address());
    EXPECT_TRUE(third.Wait_For(" is already followed by " + second.Who())) << third.Out.toStdString();
    EXPECT_TRUE(second.Wait_For("talvo: " + third.Who()));
}

TEST(Cli_Watch_Claim, The_Holder_Reads_One_Short_Line_Per_Client_And_Says_Only_Printable_Text) {
    Sim_Controller a;
    Merged_Watch holder(a.Address());
    ASSERT_TRUE(holder.Wait_For(R"("state":"stopped")"));

    // A newcomer's name with a terminal escape, a bell and a direction override.
    {
        QLocalSocket newcomer;
        Connect_Claim(newcomer, a.Address());
        ASSERT_TRUE(newcomer.waitForConnected(1000));
        newcomer.write(QStringLiteral("follow x\x1b]0;title\x07y\u202Ez\n").toUtf8());
        // Out before the socket goes: closing it drops what it has not written yet.
        ASSERT_TRUE(newcomer.waitForBytesWritten(2000));
        // The holder's answer may have come in while the line went out.
        ASSERT_TRUE(newcomer.bytesAvailable() > 0 || newcomer.waitForReadyRead(2000));
        EXPECT_TRUE(newcomer.readAll().startsWith(holder.Who()));
    }
    ASSERT_TRUE(holder.Wait_For("talvo: x?]0;title?y?z started to follow "));
    EXPECT_FALSE(holder.Out.contains('\x1b'));
    EXPECT_FALSE(holder.Out.contains('\x07'));

    // A line without end is cut at the cap and the client closed, unheard; clients beyond the
    // number answered at once are closed unanswered, and those that say nothing in time.
    QLocalSocket endless;
    Connect_Claim(endless, a.Address());
    ASSERT_TRUE(endless.waitForConnected(1000));
    endless.write("follow " + QByteArray(64 * 1024, 'A'));
    std::vector<std::unique_ptr<QLocalSocket>> crowd;
    for (int i = 0; i < 3 * Controller_Claim::Client_Cap; ++i) {
        crowd.push_back(std::make_unique<QLocalSocket>());
        Connect_Claim(*crowd.back(), a.Address());
    }
    const auto closed = [](QLocalSocket& s) {
        s.waitForDisconnected(20);
        return s.state() == QLocalSocket::UnconnectedState;
    };
    EXPECT_TRUE(Wait_Until([&] { return closed(endless); }, 10s));
    EXPECT_TRUE(Wait_Until(
        [&] { return std::all_of(crowd.begin(), crowd.end(), [&](auto& s) { return closed(*s); }); }, 10s));
    // Still answering, and still following its controller.
    EXPECT_TRUE(Ask_Claim(a.Address()).startsWith(holder.Who()));
    holder.Wait_For("never said", 500ms);
    EXPECT_EQ(holder.Out.count("started to follow"), 1) << holder.Out.toStdString();
    EXPECT_EQ(holder.Process.state(), QProcess::Running);
}

} // namespace
} // namespace talvo::test
