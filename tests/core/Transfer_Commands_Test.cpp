// The window's transfer commands without a worker: the file choice, the folder box and the
// time since the last file was sent.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/Recording_Output.h"
#include "transfer/File_Transfer.h"
#include "transfer/Transfer_Protocol.h"

using namespace talvo;
using talvo::test::Recording_Output;
using talvo::test::Text;

namespace {

// Calls the window's transfer commands one at a time and reads what they leave in the status, the
// settings file and the recorded view. A drop makes or clears the file choice that the send click
// depends on, while the seconds timer and the file size text write to the same File_Time caption.
// File sizes come from a function that looks at the path alone, so the dropped files need not
// exist.
constexpr int64_t Huge_File_Size = int64_t{1} << 31;

// The window's commands, without a worker: the link has no endpoint and no thread.
class Transfer_Commands : public testing::Test {
  protected:
    // Dir is declared above Settings and so exists when the path is built; it is also destroyed
    // later, which keeps the folder there as long as the settings object.
    Transfer_Commands() : Settings(Dir.filePath("TALVO_Link.dat")) {}

    QTemporaryDir Dir;
    Link Controller;
    TALVO_Status_Structure Status;
    Settings_File Settings;
    Recording_Output View;
    File_Transfer Transfer{
        Controller, Status, Settings, View.Output, View, {}, [](const QString& p) -> std::optional<int64_t> {
            // A path with "huge" in it reports 2147483648 bytes, one more than a signed 32-bit
            // number holds; other paths report 100.
            return p.contains("huge") ? Huge_File_Size : 100;
        }};
};

} // namespace

TEST_F(Transfer_Commands, DropsReplaceTheChoiceAndColourTheName) {
    Transfer.FormDropFiles({"/jobs/a.nc"});
    EXPECT_TRUE(Transfer.NC_File_To_Send.File_Chosen);
    EXPECT_EQ(Transfer.NC_File_To_Send.File_Path, "/jobs/a.nc");
    EXPECT_EQ(Text(View.Picture.File_Name), "a.nc");
    EXPECT_EQ(View.Picture.File_Name.Look, Caption_Look::File_Name);

    // A refused drop also clears the earlier choice: a.nc is gone, the path is empty and the name
    // field holds the message.
    Transfer.FormDropFiles({"/jobs/b.doc"});
    EXPECT_FALSE(Transfer.NC_File_To_Send.File_Chosen);
    EXPECT_EQ(Transfer.NC_File_To_Send.File_Name, "Not a gcode file");
    EXPECT_TRUE(Transfer.NC_File_To_Send.File_Path.isEmpty());
    EXPECT_EQ(Text(View.Picture.File_Name), "Not a gcode file");
    EXPECT_EQ(View.Picture.File_Name.Look, Caption_Look::Warning);

    // The extension is accepted here, so the size alone causes the refusal.
    Transfer.FormDropFiles({"/jobs/huge.nc"});
    EXPECT_FALSE(Transfer.NC_File_To_Send.File_Chosen);
    EXPECT_EQ(Text(View.Picture.File_Name), "File too large (max 2 GB)");
    EXPECT_EQ(View.Picture.File_Name.Look, Caption_Look::Warning);
}

TEST_F(Transfer_Commands, FolderChangesAreSavedAtOnce) {
    // The call succeeds although 35 characters are too many: the name is cut to 30. A second
    // Settings_File reads it from disk, so a value kept only in memory would not pass.
    EXPECT_TRUE(Transfer.Edit_TALVO_FolderChange(QString(35, u'x')).Ok());
    Settings_File reread(Settings.Path());
    reread.Load_Settings();
    EXPECT_EQ(reread.Status, Settings_Loaded);
    EXPECT_EQ(reread.Settings.Folder_Name(), std::string(30, 'x'));
    // An empty name is saved as such and replaces the 30 characters, rather than being taken as no
    // change.
    EXPECT_TRUE(Transfer.Edit_TALVO_FolderChange("").Ok());
    reread.Load_Settings();
    EXPECT_EQ(reread.Settings.Folder_Name(), "");
}

TEST_F(Transfer_Commands, SendWithoutAFileOrInAForbiddenStateSendsNothing) {
    Status.Comm_State = Polling;
    Transfer.Img_Send_File_ConnectClick();
    EXPECT_EQ(Text(View.Picture.File_Name), "Drop gcode file first");
    EXPECT_EQ(View.Picture.File_Name.Look, Caption_Look::Warning);
    EXPECT_EQ(Status.Comm_State, Polling);
    EXPECT_FALSE(Transfer.Transfer_Running());

    // With a file chosen, the missing-file check can no longer explain a refusal; what remains is
    // the state.
    Transfer.FormDropFiles({"/jobs/a.nc"});
    for (const int32_t state : {Sending_File, Fetching_Tools}) {
        Status.Comm_State = state;
        Transfer.Img_Send_File_ConnectClick();
        EXPECT_EQ(Status.Comm_State, state);
        EXPECT_FALSE(Transfer.Transfer_Running());
        EXPECT_NE(Text(View.Picture.Machine_State), "Sending File...");
    }
}

TEST_F(Transfer_Commands, TimeSinceSendingCountsAlwaysAndShowsWhenIdle) {
    // The tick adds its second before it writes the text: 59 becomes 60, shown as 1 minute, 0
    // seconds.
    Transfer.Transfer.Seconds_Since_Sent = 59;
    Status.Comm_State = Polling;
    Transfer.tmr_File_Sent_TimeTimer();
    EXPECT_EQ(Text(View.Picture.File_Time), "File sent 1 minute, 0 seconds ago");

    // Machining or sending: the label belongs to others, the count goes on.
    View.Picture.File_Time.Text = "Job Time: 0:1:0";
    Status.Machine_State = Machining;
    Transfer.tmr_File_Sent_TimeTimer();
    Status.Machine_State = 0;
    Status.Comm_State = Sending_File;
    Transfer.tmr_File_Sent_TimeTimer();
    EXPECT_EQ(Text(View.Picture.File_Time), "Job Time: 0:1:0");
    // 60 plus the two ticks that left the label alone, one while machining and one while sending.
    EXPECT_EQ(Transfer.Transfer.Seconds_Since_Sent, 62);
    Status.Comm_State = Polling;
    Transfer.tmr_File_Sent_TimeTimer();
    EXPECT_EQ(Text(View.Picture.File_Time), "File sent 1 minute, 3 seconds ago");

    // A new success resets the count: the next tick reads one second.
    Transfer.Transfer.Seconds_Since_Sent = 0;
    // Below 60 seconds the text leaves out the minutes.
    Transfer.tmr_File_Sent_TimeTimer();
    EXPECT_EQ(Text(View.Picture.File_Time), "File sent 1 seconds ago");
}

TEST_F(Transfer_Commands, FileSizeTextIsShownOnceOnTheGuiThread) {
    View.Picture.File_Time.Text = "before";
    Transfer.Show_File_Size();
    EXPECT_EQ(Text(View.Picture.File_Time), "before");
    // 2047 bytes are one short of 2 KB and shown as 1 KB, so the size is rounded down.
    Transfer.Transfer.File_Size_Text.Post(File_Size_Text(2047));
    Transfer.Show_File_Size();
    EXPECT_EQ(Text(View.Picture.File_Time), "File size: 1 KB");
    View.Picture.File_Time.Text = "later";
    // The posted text was used up by the call before, so this one finds nothing and leaves the
    // caption to whoever wrote it last.
    Transfer.Show_File_Size();
    EXPECT_EQ(Text(View.Picture.File_Time), "later");
}
