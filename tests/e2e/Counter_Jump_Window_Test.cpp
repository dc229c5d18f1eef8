// The window program when the controller's counter jumps and when stray datagrams come from its
// address: the poll tick goes on, the window shows the true counter, and the job log and the
// notifications get a handful of entries, not one per count.
#include <gtest/gtest.h>

#include <thread>

#include <QFile>

#include "Desktop_Fixture.h"
#include "link/Command_Codes.h"
#include "support/Stray_Datagrams.h"

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

class Counter_Jump_Window_Test : public Desktop_Fixture {
  protected:
    QString Jobs_Text() const { return Running->frmMain->lbl_Jobs->text(); }
    QStringList Job_Log_Rows() const {
        QFile file(Folder.filePath("TALVO_Jobs.csv"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList rows =
            QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (!rows.isEmpty())
            rows.removeFirst();
        return rows;
    }
};

} // namespace

TEST_F(Counter_Jump_Window_Test, JumpsAndStrayDatagramsKeepTheTickAndAddAHandfulOfRows) {
    Sim.Set_Machine({0, 0, 255, 7, 1, 0, ""});
    Start_Watching();
    ASSERT_TRUE(Wait_Until([&] { return Jobs_Text() == "Jobs: 7"; }, 10s));
    // Events start from two statuses that agree: a jump before them would be the starting point.
    ASSERT_TRUE(Wait_For_Polls(3));

    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 2000000; });
    ASSERT_TRUE(Wait_Until([&] { return Job_Log_Rows().size() == 1; }, 10s));
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 8000001; });
    ASSERT_TRUE(Wait_Until([&] { return Job_Log_Rows().size() == 2; }, 10s));
    ASSERT_TRUE(Wait_Until([&] { return Jobs_Text() == "Jobs: 8000001"; }, 10s));
    const QStringList set = Job_Log_Rows();
    EXPECT_TRUE(set[0].endsWith(",counter set,2000000")) << set[0].toStdString();
    EXPECT_TRUE(set[1].endsWith(",counter set,8000001")) << set[1].toStdString();

    const uint16_t port = Announced_Receive_Port(Sim);
    ASSERT_NE(port, 0);
    Sim.Clear_Requests();
    const auto from = sim::Clock::now();
    int sent = 0;
    std::thread sender(
        [&] { sent = Send_Stray_Datagrams(Sim.Address(), "127.0.0.1", port, 20000, 20s, 33); });
    // The window's loop runs while they come.
    (void)Wait_Until([] { return false; }, 21s);
    sender.join();
    const auto to = sim::Clock::now();
    EXPECT_EQ(sent, 20000);

    const auto status = Sim.Requests_Of(Cmd_Status_Request);
    for (auto second = from; second + 1s <= to; second += 1s) {
        const bool asked = std::any_of(status.begin(), status.end(), [&](const sim::Sim_Request& r) {
            return r.Time >= second && r.Time < second + 1s;
        });
        EXPECT_TRUE(asked) << "no status request in second "
                           << std::chrono::duration_cast<std::chrono::seconds>(second - from).count();
    }
    // The true counter, and a job done afterwards is one row and one notification.
    ASSERT_TRUE(Wait_Until([&] { return Jobs_Text() == "Jobs: 8000001"; }, 10s));
    const std::size_t shown = Service.Shown.size();
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 8000002; });
    ASSERT_TRUE(Wait_Until([&] { return Jobs_Text() == "Jobs: 8000002"; }, 10s));
    ASSERT_TRUE(Wait_Until([&] { return Service.Shown.size() > shown; }, 10s));
    const QStringList rows = Job_Log_Rows();
    EXPECT_LE(rows.size(), 5) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.last().endsWith(",done,8000002")) << rows.last().toStdString();
    EXPECT_LE(Service.Shown.size(), 4u);
}
