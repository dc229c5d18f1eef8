// A session recorded by `talvo watch --record`, replayed to the window: the window shows the
// same states, texts and job counts in the same order as the watch did.
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <thread>

#include "link/Recording_Format.h"
#include "sim/Controller_Replay.h"
#include "sim/Controller_Simulator.h"
#include "support/Test_Support.h"
#include "ui/Ui_Fixture.h"

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

#ifdef TALVO_CLI_PATH
// The window's texts in the order they appeared, repeats left out.
void Append_Changed(std::vector<QString>& seen, const QString& text) {
    if (seen.empty() || seen.back() != text)
        seen.push_back(text);
}

class Replay_Window_Test : public Ui_Fixture {};

TEST_F(Replay_Window_Test, ShowsTheRecordedStatesTextsAndJobCounts) {
    QTemporaryDir dir;
    const QString file = dir.filePath("shop.rec");
    std::vector<QString> expected_texts;
    std::vector<QString> expected_jobs;
    {
        sim::Controller_Simulator controller;
        ASSERT_TRUE(controller.Start_On_Free_Loopback());
        controller.Set_Machine({0, 0, 255, 3, 1, 0, ""});
        QProcess watch;
        End_With_Test_Process(watch);
        watch.start(QStringLiteral(TALVO_CLI_PATH),
                    {"watch", QString::fromStdString(controller.Address()), "--json", "--record", file});
        ASSERT_TRUE(watch.waitForStarted());
        ASSERT_TRUE(controller.Wait_For_Command(1, 10s));
        const std::vector<sim::Sim_Machine> steps = {
            {0, 0, 255, 3, 1, 0, ""},           {30, 2, 255, 3, 1, 75, "BRACKET.NC"},
            {30, 2, 7, 3, 1, 75, "BRACKET.NC"}, {60, 2, 255, 3, 0, 75, "BRACKET.NC"},
            {100, 0, 255, 4, 1, 90, ""},
        };
        for (const auto& step : steps) {
            controller.Set_Machine(step);
            std::this_thread::sleep_for(1200ms);
        }
        watch.terminate();
        ASSERT_TRUE(watch.waitForFinished(10000));
        for (const QByteArray& line : watch.readAllStandardOutput().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty())
                continue;
            Append_Changed(expected_texts, o["state_text"].toString());
            if (o["online"].toBool())
                Append_Changed(expected_jobs, QStringLiteral("Jobs: %1").arg(o["jobs"].toInt()));
        }
    }
    const Recording recording = Read_Recording(file.toStdString());
    ASSERT_TRUE(recording.Problems.empty());

    sim::Controller_Simulator controller;
    sim::Controller_Replay replay(controller, recording.Datagrams);
    ASSERT_TRUE(controller.Start_On_Free_Loopback());
    const QStringList octets = QString::fromStdString(controller.Address()).split('.');
    Write_Settings([&](Settings_Structure& s) {
        s.Set_Was_Connected(true);
        s.Set_IP_Address({127, 0, 0, static_cast<uint8_t>(octets[3].toInt())});
    });
    Program& program = Start();
    TfrmMain& main = *program.frmMain;
    std::vector<QString> texts;
    std::vector<QString> jobs;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        Append_Changed(texts, main.lbl_Machine_Status->text());
        if (!main.lbl_Jobs->isHidden())
            Append_Changed(jobs, main.lbl_Jobs->text());
    });
    look.start(5);
    ASSERT_TRUE(Wait_Until([&] { return replay.Played(); }, 30s));
    Wait_Until([] { return false; }, 300ms);

    // Before its first status reply the window draws its status record once as it stands (all
    // zeros, alarm code 0 included), with a live controller as well; the states are compared from
    // the first one drawn from a reply.
    ASSERT_GE(expected_texts.size(), 2u);
    ASSERT_FALSE(expected_jobs.empty());
    EXPECT_EQ(texts.front(), expected_texts.front());
    const auto first_text = std::find(texts.begin(), texts.end(), expected_texts[1]);
    EXPECT_EQ(std::vector<QString>(first_text, texts.end()),
              std::vector<QString>(expected_texts.begin() + 1, expected_texts.end()));
    const auto first_jobs = std::find(jobs.begin(), jobs.end(), expected_jobs.front());
    EXPECT_EQ(std::vector<QString>(first_jobs, jobs.end()), expected_jobs);
    // The recording did hold an alarm, a tool change and a finished job.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "X HARD LIMIT\nALARM"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Change Tool"), texts.end());
    EXPECT_EQ(expected_jobs, (std::vector<QString>{"Jobs: 3", "Jobs: 4"}));
}
#endif

} // namespace
