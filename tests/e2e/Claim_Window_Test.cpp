// The window and `talvo watch` on one controller: the window asks before it takes the replies
// from a watch that follows the controller, and says so when a watch comes after it.

#include <memory>

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "sim/Controller_Simulator.h"
#include "support/Test_Support.h"
#include "ui/Ui_Fixture.h"

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

// `talvo watch ADDRESS --json`, its standard error and output in one stream.
class Watch_Process {
  public:
    explicit Watch_Process(const std::string& address) {
        Process.setProcessChannelMode(QProcess::MergedChannels);
        End_With_Test_Process(Process);
        Process.start(QStringLiteral(TALVO_CLI_PATH), {"watch", QString::fromStdString(address), "--json"});
    }
    ~Watch_Process() {
        Process.terminate();
        Process.waitForFinished(10000);
    }
    bool Said(const QByteArray& text, std::chrono::milliseconds limit = 10s) {
        return Wait_Until(
            [&] {
                Out += Process.readAll();
                return Out.contains(text);
            },
            limit);
    }
    QString Who() const { return QStringLiteral("talvo watch (pid %1, user ").arg(Process.processId()); }

    QProcess Process;
    QByteArray Out;
};

// Answers the next question a window asks with one button, and keeps its text.
class Answer_Question {
  public:
    explicit Answer_Question(QMessageBox::StandardButton button) {
        QObject::connect(&Look, &QTimer::timeout, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            Look.stop();
            Asked = box->text();
            box->button(button)->click();
        });
        Look.start(10);
    }
    QTimer Look;
    QString Asked;
};

class Claim_Window_Test : public Ui_Fixture {
  protected:
    void SetUp() override { ASSERT_TRUE(Sim.Start_On_Free_Loopback()); }

    QString Address() const { return QString::fromStdString(Sim.Address()); }
    QString Window_Who() const {
        return QStringLiteral("the TALVO Link window (pid %1, user ").arg(QCoreApplication::applicationPid());
    }
    QString Status_Text() const { return Running->frmMain->lbl_Machine_Status->text(); }
    void Type_Address(Program& program) {
        const QStringList octets = Address().split('.');
        for (std::size_t i = 0; i < 4; ++i)
            program.frmConnect->Edit_IP[i]->setText(octets[static_cast<int>(i)]);
    }

    sim::Controller_Simulator Sim;
};

} // namespace

TEST_F(Claim_Window_Test, TheWindowAsksBeforeTakingAWatchedControllerNoStaysYesConnects) {
    Watch_Process watch(Sim.Address());
    ASSERT_TRUE(watch.Said(R"("state":"stopped")"));
    const uint16_t watch_port = Sim.Client_Port();
    Write_Settings([](Settings_Structure&) {});
    Program& program = Start();
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    Type_Address(program);

    // No: the connection window stays, nothing starts, nothing is saved or sent.
    {
        Answer_Question no(QMessageBox::No);
        Click(program.frmConnect->Img_Button_Connect);
        EXPECT_TRUE(no.Asked.startsWith(Address() + " is already followed by " + watch.Who()))
            << no.Asked.toStdString();
        EXPECT_TRUE(no.Asked.endsWith("Connect anyway?")) << no.Asked.toStdString();
    }
    EXPECT_TRUE(program.frmConnect->isVisible());
    EXPECT_FALSE(program.frmMain->isVisible());
    EXPECT_FALSE(program.Controller_Link.Server_Thread_Running);
    EXPECT_FALSE(program.Controller_Link.Has_Send_Endpoint());
    EXPECT_FALSE(program.Settings.Settings.Was_Connected());
    const std::size_t requests = Sim.Requests().size();
    ASSERT_TRUE(Wait_Until([&] { return Sim.Requests().size() >= requests + 3; }));
    EXPECT_EQ(Sim.Client_Port(), watch_port);
    EXPECT_FALSE(watch.Out.contains("started to follow"));

    // Yes: connected, the controller answers the window, and the watch hears of it once.
    {
        Answer_Question yes(QMessageBox::Yes);
        Click(program.frmConnect->Img_Button_Connect);
        EXPECT_TRUE(yes.Asked.endsWith("Connect anyway?"));
    }
    EXPECT_TRUE(program.frmMain->isVisible());
    ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    EXPECT_GE(Sim.Client_Port(), 11400);
    EXPECT_LE(Sim.Client_Port(), 11450);
    const QByteArray came = "talvo: " + Window_Who().toUtf8();
    ASSERT_TRUE(watch.Said(came));
    EXPECT_TRUE(watch.Said(") started to follow " + Address().toUtf8() + " as well\n"));
    EXPECT_EQ(watch.Out.count(came), 1);
    // Asked already: the popup does not say it again.
    EXPECT_FALSE(program.frmMessage->isVisible()) << program.frmMessage->lbl_Message->text().toStdString();
}

TEST_F(Claim_Window_Test, AWatchAfterTheWindowIsSaidByBothAndAResumedConnectionSaysItInThePopup) {
    const QStringList octets = Address().split('.');
    Write_Settings([&](Settings_Structure& s) {
        s.Set_Was_Connected(true);
        s.Set_IP_Address({127, 0, 0, static_cast<uint8_t>(octets[3].toInt())});
    });
    {
        // The window follows; a watch that starts then hears who, and the window's popup who came.
        Program& program = Start();
        ASSERT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
        EXPECT_FALSE(program.frmMessage->isVisible());
        Watch_Process watch(Sim.Address());
        EXPECT_TRUE(
            watch.Said("talvo: " + Address().toUtf8() + " is already followed by " + Window_Who().toUtf8()))
            << watch.Out.toStdString();
        ASSERT_TRUE(Wait_Until([&] { return program.frmMessage->isVisible(); }));
        EXPECT_TRUE(program.frmMessage->lbl_Message->text().startsWith(watch.Who()));
        EXPECT_TRUE(
            program.frmMessage->lbl_Message->text().endsWith(" started to follow " + Address() + " as well"));
        Stop();
    }
    // A start that resumes the connection while a watch follows: connected, and the popup says who.
    Watch_Process watch(Sim.Address());
    ASSERT_TRUE(watch.Said(R"("state":"stopped")"));
    Program& program = Start();
    EXPECT_TRUE(Wait_Until([&] { return Status_Text() == "Machine Stopped"; }, 10s));
    ASSERT_TRUE(Wait_Until([&] { return program.frmMessage->isVisible(); }));
    EXPECT_TRUE(program.frmMessage->lbl_Message->text().startsWith("Also followed by " + watch.Who()))
        << program.frmMessage->lbl_Message->text().toStdString();
    EXPECT_TRUE(program.frmMessage->lbl_Message->text().endsWith(":\nboth programs lose replies."));
}
