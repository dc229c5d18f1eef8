// Reading the tool table and writing the report through the real windows, against the simulator.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "sim/Controller_Simulator.h"
#include "sim/Tool_Table.h"
#include "support/Test_Support.h"
#include "ui/Ui_Fixture.h"

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

// Sim has to come before Tools among the members: Tools is built on Sim, and members are destroyed
// in reverse order, so Sim outlives it.
class Tools_Test : public Ui_Fixture {
  protected:
    void SetUp() override { ASSERT_TRUE(Sim.Start_On_Free_Loopback()); }
    // The base teardown comes first, so the check also covers requests that arrive while it runs.
    void TearDown() override {
        Ui_Fixture::TearDown();
        Expect_No_Malformed_Requests(Sim);
    }

    Program& Start_Connected(const std::string& machine) {
        const QStringList octets = QString::fromStdString(Sim.Address()).split('.');
        Write_Settings([&](Settings_Structure& s) {
            s.Set_Was_Connected(true);
            s.Set_Tools_Window_Open(true);
            s.Set_Machine_Name(machine);
            s.Set_IP_Address({127, 0, 0, static_cast<uint8_t>(octets[3].toInt())});
        });
        Program& program = Start();
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(Wait_Until([&] { return program.Controller_Status.Comm_State == Polling; }, 5s));
        return program;
    }

    sim::Controller_Simulator Sim;
    sim::Tool_Table Tools{Sim};
};

} // namespace

TEST_F(Tools_Test, FetchFillsTheListAndTheReportIsWrittenAndOpened) {
    std::vector<std::string> names;
    // Gives T0 to T31, except that tool 1 has no name and tool 0 then gets one with spaces.
    for (int i = 0; i < 32; ++i)
        names.push_back(i == 1 ? "" : "T" + std::to_string(i));
    names[0] = "6 mm end mill";
    Tools.Set_Names(names);
    Program& program = Start_Connected("Mill 3");
    TfrmMain& main = *program.frmMain;
    ASSERT_TRUE(Wait_Until([&] { return main.lbl_Machine_Status->text() == "Machine Stopped"; }, 5s));
    EXPECT_EQ(main.width(), TfrmMain::Tools_Width);

    Click(main.Img_Get_Tools_Data);
    // Read straight after the click with no wait, so the click itself must change the label. That
    // also makes the next wait meaningful: "Machine Stopped" can only be seen again once the fetch
    // is over.
    EXPECT_EQ(main.lbl_Machine_Status->text(), "Getting Tools\nData");
    EXPECT_EQ(main.tmr_Get_TALVO_Info->interval(), 10);
    ASSERT_TRUE(Wait_Until([&] { return main.lbl_Machine_Status->text() == "Machine Stopped"; }, 5s));
    EXPECT_EQ(Tools.Requested_Indices().size(), 32u);
    EXPECT_EQ(main.lbl_Tool_No_Row[0]->text(), "0");
    EXPECT_EQ(main.lbl_Tool_Name_Row[0]->text(), "6 mm end mill");
    // A tool without a name keeps its row, so T9 is still found in row 9.
    EXPECT_EQ(main.lbl_Tool_Name_Row[1]->text(), "");
    EXPECT_EQ(main.lbl_Tool_Name_Row[9]->text(), "T9");
    EXPECT_EQ(main.tmr_Get_TALVO_Info->interval(), 200);

    Click(main.Img_Generate_Text_File);
    const QString report = Folder.filePath("TALVO Tools - K4-4321 - Mill 3.txt");
    ASSERT_TRUE(QFile::exists(report)) << report.toStdString();
    // ASSERT, because the next line indexes the first entry.
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0], QUrl::fromLocalFile(report));
    QFile file(report);
    // Opened without QIODevice::Text, so no line ending is translated and the "\r\n" check sees
    // the bytes on disk.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("6 mm end mill"));
    EXPECT_TRUE(text.contains("T31"));
    EXPECT_TRUE(text.contains("\r\n"));
}

TEST_F(Tools_Test, UnsafeMachineNameGivesNoReport) {
    // The slash would make the machine name part of a path instead of part of a file name.
    Program& program = Start_Connected("../escape");
    Click(program.frmMain->Img_Generate_Text_File);
    EXPECT_TRUE(Opened.empty());
    // Nothing was written in the working folder or above it.
    const QStringList reports{QStringLiteral("TALVO Tools*")};
    // entryList without a type filter lists folders as well as files, so a stray folder would also
    // be found.
    EXPECT_TRUE(QDir(Folder.path()).entryList(reports).isEmpty());
    EXPECT_TRUE(QDir(Folder.path() + "/..").entryList(reports).isEmpty());
    EXPECT_TRUE(QDir(Folder.path() + "/..").entryList({QStringLiteral("escape*")}).isEmpty());
}

TEST_F(Tools_Test, TheReportGetsWhatChangedSinceTheLastReportInAFileBesideIt) {
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i)
        names.push_back("T" + std::to_string(i));
    Tools.Set_Names(names);
    Program& program = Start_Connected("Mill 3");
    TfrmMain& main = *program.frmMain;
    ASSERT_TRUE(Wait_Until([&] { return main.lbl_Machine_Status->text() == "Machine Stopped"; }, 5s));
    const QString report = Folder.filePath("TALVO Tools - K4-4321 - Mill 3.txt");
    const QString changes = Folder.filePath("TALVO Tools - K4-4321 - Mill 3 - changes.txt");
    // The placeholder keeps a missing file from comparing equal to an empty one.
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    const QByteArray about = "Tool table of K4-4321 at " + QByteArray::fromStdString(Sim.Address());

    // Before any read there is nothing to compare, and nothing is kept.
    Click(main.Img_Generate_Text_File);
    EXPECT_TRUE(read(changes).startsWith("Tool table of K4-4321: not read from this controller"));

    // A failed ASSERT in here leaves only the lambda; the test itself goes on.
    const auto fetch_and_report = [&] {
        Click(main.Img_Get_Tools_Data);
        ASSERT_TRUE(Wait_Until([&] { return main.lbl_Machine_Status->text() == "Machine Stopped"; }, 5s));
        Click(main.Img_Generate_Text_File);
    };
    fetch_and_report();
    EXPECT_EQ(read(changes), about + ": first read, nothing to compare.\r\n");
    const QByteArray first_report = read(report);
    EXPECT_TRUE(first_report.contains("   4         T4\r\n"));
    EXPECT_FALSE(first_report.contains("Tool table")) << "the report itself keeps its format";
    EXPECT_TRUE(QFile::exists(Folder.filePath("TALVO_Tools_K4-4321.last")));

    names[4] = "6 mm end mill";
    // A name that becomes empty is reported as a removed tool, not as a renamed one.
    names[9] = "";
    Tools.Set_Names(names);
    fetch_and_report();
    // Three lines ending in "\r\n" split into four pieces, the last one empty, and each of the
    // first three keeps its "\r". Unchanged tools would add lines and break the count.
    const QList<QByteArray> lines = read(changes).split('\n');
    ASSERT_EQ(lines.size(), 4) << read(changes).toStdString();
    EXPECT_TRUE(lines[0].startsWith(about + ", compared with its read of "));
    EXPECT_EQ(lines[1], "  renamed    4  T4 -> 6 mm end mill\r");
    EXPECT_EQ(lines[2], "  removed    9  T9\r");
    // Three clicks on the report button, three files opened: the changes file is written but not
    // opened.
    EXPECT_EQ(Opened.size(), 3u);
}
