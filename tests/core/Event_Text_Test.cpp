// What the notifications say for each kind of event, and the switches' file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "monitor/Event_Switches.h"
#include "monitor/Notification_Text.h"
#include "support/Test_Support.h"

using namespace talvo;

namespace {

// Checks the notification text made from machine events, and the switches that decide which kinds
// of event are shown. The base record built here always carries a file name, a job time and a job
// count; the cases add only what their kind needs, so job details left in alarm, transfer or link
// events must stay out of those bodies. The switches are loaded with no file present, then
// changed, saved and loaded again.
Machine_Event Event(Event_Kind kind) {
    Machine_Event e;
    e.Kind = kind;
    e.File_Name = QStringLiteral("BRACKET.NC");
    // 3723 s is 1 h, 2 min and 3 s, expected in the bodies as 1:2:3 without leading zeros.
    e.Job_Time = 3723;
    e.Job_Count = 13;
    return e;
}

} // namespace

// Texts only: the controller address is a string put into the notification, never a peer.
TEST(Event_Text_Test, SummaryBodyAndUrgencyPerEvent) {
    struct Case {
        Machine_Event Event;
        const char* Summary;
        const char* Body;
        bool Critical;
    };
    Machine_Event stopped = Event(Event_Kind::Job_Finished);
    stopped.Result = Job_Result::Stopped;
    Machine_Event alarm_job = Event(Event_Kind::Job_Finished);
    alarm_job.Result = Job_Result::Alarm;
    // No Alarm_Text is set here, so the body is expected to end with the number, "Alarm 6".
    alarm_job.Alarm_Code = 6; // a code without a text of its own
    Machine_Event alarm = Event(Event_Kind::Alarm_Raised);
    alarm.Alarm_Code = 20;
    // With a text given, the body is that text alone and the code 20 does not appear.
    alarm.Alarm_Text = QStringLiteral("LUBRICANT LOW ALARM");
    Machine_Event sent = Event(Event_Kind::Transfer_Ended);
    sent.Transfer_Ok = true;
    sent.Transfer_Message = QStringLiteral("File sent: BRACKET.NC");
    Machine_Event failed = Event(Event_Kind::Transfer_Ended);
    // Transfer_Ok keeps its default, which must mean failure; the line break in the message
    // becomes a space in the body.
    failed.Transfer_Message = QStringLiteral("No USB Flash drive connected\nto TALVO");

    // The address is only text in the notification: nothing here has a link or a socket.
    const std::vector<Case> cases{
        {Event(Event_Kind::Job_Finished), "Lathe: job done", "File: BRACKET.NC\nJob Time: 1:2:3\nJobs: 13",
         false},
        {stopped, "Lathe: job stopped", "File: BRACKET.NC\nJob Time: 1:2:3\nJobs: 13", false},
        {alarm_job, "Lathe: job ended by an alarm", "File: BRACKET.NC\nJob Time: 1:2:3\nJobs: 13\nAlarm 6",
         true},
        {alarm, "Lathe: alarm", "LUBRICANT LOW ALARM", true},
        {sent, "Lathe: file sent", "File sent: BRACKET.NC", false},
        {failed, "Lathe: file not sent", "No USB Flash drive connected to TALVO", false},
        {Event(Event_Kind::Link_Lost), "Lathe: link lost",
         "No answer from 10.0.0.5 for 10 s. Trying to connect again.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Summary);
        const auto n = Notification_For(c.Event, "Lathe", "10.0.0.5");
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(n);
        EXPECT_EQ(n->Summary, c.Summary);
        EXPECT_EQ(n->Body, c.Body);
        EXPECT_EQ(n->Critical, c.Critical);
    }
    EXPECT_FALSE(Notification_For(Event(Event_Kind::Job_Count_Reset), "Lathe", "10.0.0.5"));
}

TEST(Event_Text_Test, SwitchesDefaultOnAndKeepWhatIsStored) {
    QTemporaryDir dir;
    // The ini path keeps the folder and base name and changes only the extension; the .dat file
    // itself is never created here.
    const QString ini = Ini_Path_Beside(dir.filePath("TALVO_Link.dat"));
    EXPECT_EQ(ini, dir.filePath("TALVO_Link.ini"));
    Event_Switches switches = Load_Event_Switches(ini);
    for (const Event_Switch s : All_Event_Switches)
        EXPECT_TRUE(switches.Is_On(s));
    EXPECT_FALSE(QFile::exists(ini)); // reading creates nothing

    switches.Set(Event_Switch::Link, false);
    // Without a saved file the next load would just give the defaults, so a failure ends the test
    // here.
    ASSERT_TRUE(Save_Event_Switches(ini, switches));
    const Event_Switches back = Load_Event_Switches(ini);
    // The single Link switch governs both the lost and the back event.
    EXPECT_FALSE(back.Shows(Event_Kind::Link_Lost));
    EXPECT_FALSE(back.Shows(Event_Kind::Link_Back));
    EXPECT_TRUE(back.Shows(Event_Kind::Alarm_Cleared));
    EXPECT_FALSE(back.Shows(Event_Kind::Job_Count_Reset)); // never notified
}
