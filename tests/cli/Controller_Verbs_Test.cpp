// The controller's verbs in this process, against a simulated controller: each ends once with a
// typed result, whatever the state it is asked in.

#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "cli/Option_Groups.h"
#include "controller/Controller.h"
#include "link/Command_Codes.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using namespace std::chrono_literals;

// Tests that need a live link build a simulated controller first, set its state, then wrap it in
// this type, which starts a Controller aimed at it and waits up to ten seconds for it to come
// online. Verbs are asked through Core and their callbacks fill optionals, so an empty optional
// means the verb has not ended yet. Declare the simulator before this object, so that the
// destructor stops Core while the simulator still exists.
struct Online_Controller {
    explicit Online_Controller(Sim_Controller& sim) {
        cli::Aim_At_Address(Core, sim.Address().toStdString());
        Core.Start();
        // A fatal ASSERT cannot be used in a constructor, so after a timeout the test carries on
        // and its later checks fail too.
        EXPECT_TRUE(Wait_Until([&] { return Core.Online(); }, 10s));
    }
    ~Online_Controller() { Core.Stop(); }
    Controller Core;
};

TEST(Controller_Verbs, Asked_Before_The_Controller_Is_Online_Each_Ends_At_Once) {
    Controller core;
    std::optional<Verb_Failure> reset;
    std::optional<Tool_Table_Read> tools;
    std::optional<Send_Result> sent;
    core.Reset_Job_Counter([&](Verb_Failure f) { reset = f; });
    core.Read_Tools([&](const Tool_Table_Read& r) { tools = r; });
    core.Send_File(QStringLiteral("/nowhere/PART.NC"), [&](const Send_Result& r) { sent = r; });
    // Core was never started and nothing here waits, so each callback must have run inside its own
    // call. The missing file does not matter, as the online check wins.
    EXPECT_EQ(reset, Verb_Failure::Not_Online);
    ASSERT_TRUE(tools && sent);
    EXPECT_EQ(tools->Failure, Verb_Failure::Not_Online);
    EXPECT_EQ(sent->Failure, Verb_Failure::Not_Online);
}

TEST(Controller_Verbs, Tools_Reset_And_A_Send_End_With_Their_Results) {
    Sim_Controller c;
    sim::Sim_Machine m;
    m.Job_Count = 9;
    c.Sim.Set_Machine(m);
    // A K4's 32 tools; names reach the reader as the controller sent them.
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i)
        names.push_back(sim::Tool_Table::Default_Tool_Name(i));
    // Markup and a terminal escape byte must come through unchanged. The hex escape ends at the
    // bracket, which is not a hex digit.
    names[1] = "<b>MILL</b>";
    names[2] = "\x1b[31mTAP";
    c.Tools.Set_Names(names);
    Online_Controller online(c);
    Controller& core = online.Core;

    std::optional<Tool_Table_Read> tools;
    std::optional<Tool_Table_Read> second;
    core.Read_Tools([&](const Tool_Table_Read& r) { tools = r; });
    core.Read_Tools([&](const Tool_Table_Read& r) { second = r; });
    // There is no wait: the refusal must arrive inside the second call, while the first read is
    // still pending.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Failure, Verb_Failure::Busy);
    ASSERT_TRUE(Wait_Until([&] { return tools.has_value(); }, 20s));
    EXPECT_EQ(tools->Failure, Verb_Failure::None);
    ASSERT_EQ(tools->Names.size(), 32u); // a K4's table
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(tools->Names[static_cast<std::size_t>(i)], names[static_cast<std::size_t>(i)])
            << "tool " << i;

    std::optional<Verb_Failure> reset;
    core.Reset_Job_Counter([&](Verb_Failure f) { reset = f; });
    ASSERT_TRUE(Wait_Until([&] { return reset.has_value(); }, 10s));
    EXPECT_EQ(*reset, Verb_Failure::None);
    // The count started at 9, so 0 proves that the reset reached the simulator and was not merely
    // reported as done.
    EXPECT_EQ(c.Sim.Machine().Job_Count, 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("PART.NC"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(300000, 'G'));
    // Closing flushes buffered bytes to disk before the send opens the file by its path.
    file.close();
    std::optional<Send_Result> sent;
    std::vector<int> progress;
    core.Send_File(
        path, QStringLiteral("JOBS"), [&](const Send_Result& r) { sent = r; },
        [&](int p) { progress.push_back(p); });
    // A second send is refused and does not move the first to its folder.
    std::optional<Send_Result> refused;
    core.Send_File(path, QStringLiteral("OTHER"), [&](const Send_Result& r) { refused = r; });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Failure, Verb_Failure::Busy);
    ASSERT_TRUE(Wait_Until([&] { return sent.has_value(); }, 30s));
    EXPECT_EQ(sent->Failure, Verb_Failure::None);
    EXPECT_EQ(sent->Code, 0) << sent->Message.toStdString();
    // Equal neighbours and an empty list also pass, so this checks only that progress does not go
    // backwards.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(QFileInfo(QString::fromStdString(c.Drive->Last_File().Path.string())).size(), 300000);
    EXPECT_EQ(c.Drive->Last_File().Folder, "JOBS");
}

TEST(Controller_Verbs, A_Send_While_Machining_Is_Refused_And_A_Stop_Ends_What_Waits) {
    Sim_Controller c;
    sim::Sim_Machine m;
    m.Machine_State = 2;
    c.Sim.Set_Machine(m);
    // The reset goes unanswered, so it is still waiting when the controller stops.
    c.Sim.Set_Command_Handler(Cmd_Job_Count_Reset_Request, [](const sim::Sim_Request&, sim::Reply_Sink&) {});
    Online_Controller online(c);
    Controller& core = online.Core;

    std::optional<Send_Result> sent;
    core.Send_File(QStringLiteral("/nowhere/PART.NC"), [&](const Send_Result& r) { sent = r; });
    ASSERT_TRUE(sent);
    // The path does not exist, so this result also shows that the machine's state is judged ahead
    // of the file.
    EXPECT_EQ(sent->Failure, Verb_Failure::Machine_Running);

    std::optional<Verb_Failure> reset;
    core.Reset_Job_Counter([&](Verb_Failure f) { reset = f; });
    // Waiting for the request to arrive makes sure the reset is in flight, not merely queued, when
    // Stop is called.
    EXPECT_TRUE(Wait_Until([&] { return !c.Sim.Requests_Of(Cmd_Job_Count_Reset_Request).empty(); }));
    EXPECT_FALSE(reset);
    // Stopping here, not just in the destructor, ends the verb while the local its callback writes
    // to is still alive. The destructor then calls Stop a second time, so repeated stops must be
    // harmless.
    core.Stop();
    EXPECT_EQ(reset, Verb_Failure::Stopped);
}

} // namespace
} // namespace talvo::test
