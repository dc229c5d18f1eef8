// Dropping an NC file on the real main window and sending it to the simulated USB drive.
#include <gtest/gtest.h>

#include <QFile>
#include <QMimeData>
#include <QTest>

#include "sim/Controller_Simulator.h"
#include "sim/Usb_Drive.h"
#include "support/Test_Support.h"
#include "ui/Ui_Fixture.h"

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

// The member order matters here: Drive uses Sim and the folder of Drive_Dir, so it is declared
// last and destroyed first.
class Transfer_Test : public Ui_Fixture {
  protected:
    // Drive is created here and not as a plain member, because its folder must first be known to
    // exist.
    void SetUp() override {
        ASSERT_TRUE(Sim.Start_On_Free_Loopback());
        ASSERT_TRUE(Drive_Dir.isValid());
        Drive = std::make_unique<sim::Usb_Drive>(Sim, std::filesystem::path(Drive_Dir.path().toStdString()));
    }
    // Every request the program sent was framed right and as long as its command.
    void TearDown() override {
        Ui_Fixture::TearDown();
        test::Expect_No_Malformed_Requests(Sim);
    }

    // Returns only after a machine state is on screen, so faults and machine states that must hold
    // from the first contact have to be set before this call.
    Program& Start_Connected() {
        const QStringList octets = QString::fromStdString(Sim.Address()).split('.');
        Write_Settings([&](Settings_Structure& s) {
            s.Set_Was_Connected(true);
            s.Set_IP_Address({127, 0, 0, static_cast<uint8_t>(octets[3].toInt())});
        });
        Program& program = Start();
        // Connected once the first machine state is drawn.
        EXPECT_TRUE(Wait_Until(
            [&] {
                // "Machining" counts too, because a test may set the simulated machine running
                // before the program starts.
                const QString text = program.frmMain->lbl_Machine_Status->text();
                return text == "Machine Stopped" || text == "Machining";
            },
            5s));
        return program;
    }

    // A drop as the desktop delivers it: file URLs in the mime data.
    static void Drop(QWidget* window, const QString& path) {
        // The events only point to this data, so it must outlive both. It does, because sendEvent
        // returns after the event has been handled; a caller can check the result at once.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The enter cannot be left out: QApplication hands a drop to the widget that accepted the
        // drag before it.
        QApplication::sendEvent(window, &enter);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
    }

    // The local QFile closes on return, so the bytes are on disk before the path is dropped on the
    // window. A second call with the same name replaces the content.
    QString Make_File(const QString& name, const QByteArray& bytes) {
        const QString path = Folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    sim::Controller_Simulator Sim;
    QTemporaryDir Drive_Dir;
    std::unique_ptr<sim::Usb_Drive> Drive;
};

} // namespace

TEST_F(Transfer_Test, DroppedFileArrivesOnTheDriveAndTheTimeSinceSendingStarts) {
    Program& program = Start_Connected();
    TfrmMain& main = *program.frmMain;
    main.Edit_TALVO_Folder->setText("jobs");
    EXPECT_EQ(program.Settings.Settings.Folder_Name(), "jobs");

    // A refused file is answered in the label that otherwise shows the file name.
    Drop(&main, Make_File("notes.pdf", "x"));
    EXPECT_EQ(main.lbl_NC_File_Name->text(), "Not a gcode file");

    QByteArray bytes;
    // The lines add up to 5835 bytes. At 1449 bytes a chunk, the size the last test counts with,
    // that is four full chunks and one of 39 bytes, so a short last chunk is covered.
    for (int i = 0; i < 300; ++i)
        bytes += "G1 X" + QByteArray::number(i) + " Y" + QByteArray::number(i * 2) + " F1200\r\n";
    Drop(&main, Make_File("BRACKET.nc", bytes));
    EXPECT_EQ(main.lbl_NC_File_Name->text(), "BRACKET.nc");

    Click(main.Img_Send_File_Connect);
    // The click only starts the transfer, so the test waits for the drive to hold the complete
    // file before it opens it.
    ASSERT_TRUE(Wait_Until([&] { return Drive->Last_File().Complete; }, 10s));
    QFile arrived(QString::fromStdString(Drive->Last_File().Path.string()));
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_EQ(arrived.readAll(), bytes);
    EXPECT_EQ(Drive->Last_File().Folder, "jobs");
    EXPECT_TRUE(arrived.fileName().endsWith("jobs/BRACKET.nc"));

    // Back to status polling with the time since sending running; the ring shows the job's
    // progress again (the transfer's end made the next status reply redraw it).
    ASSERT_TRUE(Wait_Until([&] { return program.Controller_Status.Comm_State == Polling; }, 5s));
    EXPECT_TRUE(main.tmr_File_Sent_Time->isActive());
    ASSERT_TRUE(Wait_Until([&] { return main.lbl_Progress_Bar_Percentage->text() == "0%"; }, 5s));
    // Called directly instead of waiting for the timer to fire.
    main.tmr_File_Sent_TimeTimer();
    EXPECT_FALSE(main.lbl_NC_File_Sent_Time->isHidden());
    EXPECT_EQ(program.frmMessage->isVisible(), false);
}

TEST_F(Transfer_Test, NoUsbDriveIsReportedInThePopup) {
    sim::Usb_Drive_Faults faults;
    faults.No_Drive = true;
    // Set before the program starts, so it never meets a working drive.
    Drive->Set_Faults(faults);
    Program& program = Start_Connected();
    TfrmMain& main = *program.frmMain;
    // Without a chosen file the button gives a hint, and no popup is needed.
    Click(main.Img_Send_File_Connect);
    EXPECT_EQ(main.lbl_NC_File_Name->text(), "Drop gcode file first");

    // The upper-case extension is accepted as gcode; otherwise the click below would give the hint
    // again and never reach the drive.
    Drop(&main, Make_File("PART.TAP", "G0 X0\r\n"));
    Click(main.Img_Send_File_Connect);
    ASSERT_TRUE(Wait_Until([&] { return program.frmMessage->isVisible(); }, 10s));
    EXPECT_EQ(program.frmMessage->lbl_Message->text(), "No USB Flash drive connected\nto TALVO");
    // By the time the popup shows, the failed transfer has already handed the link back to
    // polling.
    EXPECT_EQ(program.Controller_Status.Comm_State, Polling);
}

TEST_F(Transfer_Test, NoDropsAreTakenWhileMachining) {
    Sim.Update_Machine([](sim::Sim_Machine& m) {
        m.Machine_State = 2;
        m.Running_File_Name = "RUNNING.NC";
    });
    Program& program = Start_Connected();
    TfrmMain& main = *program.frmMain;
    // Start_Connected also returns on "Machine Stopped", so the state this test depends on is
    // awaited by itself.
    ASSERT_TRUE(Wait_Until([&] { return main.lbl_Machine_Status->text() == "Machining"; }, 5s));
    Drop(&main, Make_File("NEXT.nc", "G0 X0\r\n"));
    EXPECT_FALSE(program.Transfers->NC_File_To_Send.File_Chosen);
    EXPECT_EQ(main.lbl_NC_File_Name->text(), "RUNNING.NC");

    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Machine_State = 0; });
    ASSERT_TRUE(Wait_Until([&] { return main.lbl_Machine_Status->text() == "Machine Stopped"; }, 5s));
    // The same file is taken now, which shows that the machine state and not the file caused the
    // refusal.
    Drop(&main, Make_File("NEXT.nc", "G0 X0\r\n"));
    EXPECT_TRUE(program.Transfers->NC_File_To_Send.File_Chosen);
}

// The program as it runs, with its real 200 ms resend: a network that duplicates or reorders the
// controller's answers still delivers the file whole, without flooding the controller.
TEST_F(Transfer_Test, DuplicatedOrReorderedAnswersDeliverTheFileWithBoundedSends) {
    Program& program = Start_Connected();
    TfrmMain& main = *program.frmMain;
    // A controller that takes a millisecond per chunk answers each copy on its own.
    Drive->Set_Faults({.Ack_Delay_Ms = 1});
    constexpr int Chunk_Count = 80;
    QByteArray bytes;
    // 997 and 101 share no factor, so the pair of numbers repeats only after 100697 lines, far
    // more than are made here. No two whole lines are equal, and a chunk that is repeated or
    // misplaced changes the bytes.
    for (int i = 0; bytes.size() < Chunk_Count * 1449 - 100; ++i)
        bytes += "G1 X" + QByteArray::number(i % 997) + " Y" + QByteArray::number(i % 101) + " F900\r\n";
    // Leaves 115820 bytes: 79 full chunks and a last one of 1349, which makes 80. The cut may fall
    // inside a line, which does not matter to a byte comparison.
    bytes.truncate(Chunk_Count * 1449 - 100);

    sim::Sim_Faults duplicated;
    duplicated.Duplicate_Replies = true;
    // Limits the fault to the answers to command 11, the command whose requests are counted as
    // sends below.
    duplicated.Only_Reply_Type = 11;
    sim::Sim_Faults reordered;
    reordered.Reorder_Percent = 5;
    reordered.Only_Reply_Type = 11;
    const struct {
        const char* Name;
        sim::Sim_Faults Faults;
        const char* File;
    } cases[] = {
        {"every answer duplicated", duplicated, "DUP.nc"},
        {"5 % of answers held back behind the next", reordered, "ORDER.nc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The second case must not begin before the first has returned to polling.
        ASSERT_TRUE(Wait_Until([&] { return program.Controller_Status.Comm_State == Polling; }, 10s));
        Drop(&main, Make_File(c.File, bytes));
        ASSERT_EQ(main.lbl_NC_File_Name->text(), c.File);
        // Cleared so that the sends counted below belong to this case alone.
        Sim.Clear_Requests();
        // The simulator's count runs on across cases, so only the difference belongs to this one.
        const int held_before = Sim.Replies_Held();
        Sim.Set_Faults(c.Faults);
        Click(main.Img_Send_File_Connect);
        // Waiting for the start first matters: the wait for the end would otherwise succeed before
        // the transfer had begun.
        ASSERT_TRUE(Wait_Until([&] { return program.Transfers->Transfer_Running(); }, 5s));
        ASSERT_TRUE(Wait_Until([&] { return !program.Transfers->Transfer_Running(); }, 120s));
        Sim.Set_Faults({});
        const int held = Sim.Replies_Held() - held_before;
        // The name tells this case's file from the one left by the case before.
        EXPECT_EQ(Drive->Last_File().Name, c.File);
        ASSERT_TRUE(Drive->Last_File().Complete);
        QFile arrived(QString::fromStdString(Drive->Last_File().Path.string()));
        ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
        EXPECT_EQ(arrived.readAll(), bytes);
        // The status poll that follows the transfer leaves through the same endpoint: once it
        // has arrived, so has every copy of every chunk.
        const std::size_t polls = Sim.Requests_Of(Cmd_Status_Request).size();
        ASSERT_TRUE(Wait_Until([&] { return Sim.Requests_Of(Cmd_Status_Request).size() > polls; }, 10s));
        const auto sends = static_cast<int>(Sim.Requests_Of(11).size());
        if (c.Faults.Duplicate_Replies) {
            // At most 160 sends for 80 chunks. Answering every duplicate with another send, over
            // and over, would go beyond that.
            EXPECT_LE(sends, 2 * Chunk_Count);
        } else {
            // With nothing held back the case would prove nothing. Five percent of 80 answers is
            // about four.
            EXPECT_GT(held, 0);
            // Each held answer may cost one extra send: with four held, at most 84.
            EXPECT_LE(sends, Chunk_Count + held);
        }
        EXPECT_FALSE(program.frmMessage->isVisible());
    }
}
