#include "transfer/File_Transfer.h"

#include "monitor/Display_Text.h"
#include "transfer/Transfer_Protocol.h"

namespace talvo {

File_Transfer::File_Transfer(Link& link, TALVO_Status_Structure& status, Settings_File& settings,
                             Window_Output& output, Tick_Timers& timers, Transfer_Timing timing,
                             File_Size_Function size_of)
    : Controller_Link(link), Status(status), Settings(settings), Output(output), Picture(output.Picture),
      Timers(timers), Timing(timing), Size_Of(std::move(size_of)) {}

File_Transfer::~File_Transfer() {
    Stop_Transfer();
}

void File_Transfer::FormDropFiles(const QStringList& paths) {
    const NC_File_Choice choice = Choose_NC_File(paths, Size_Of);
    NC_File_To_Send.File_Chosen = choice.Accepted;
    NC_File_To_Send.File_Name = choice.File_Name;
    NC_File_To_Send.File_Path = choice.File_Path;
    Picture.File_Name.Look = choice.Accepted ? Caption_Look::File_Name : Caption_Look::Warning;
    Picture.File_Name.Text = choice.File_Name;
}

Settings_Io_Result File_Transfer::Edit_TALVO_FolderChange(const QString& text) {
    Settings.Settings.Set_Folder_Name(Folder_Name_From_Text(text));
    return Settings.Save_Settings();
}

void File_Transfer::Img_Send_File_ConnectClick() {
    if (!NC_File_To_Send.File_Chosen) {
        Picture.File_Name.Look = Caption_Look::Warning;
        Picture.File_Name.Text = QStringLiteral("Drop gcode file first");
        return;
    }
    // Refused without a word while a transfer or a tool fetch runs.
    const int32_t state = Status.Comm_State.load(std::memory_order_acquire);
    if (state == Sending_File || state == Fetching_Tools)
        return;
    // A worker left running by a disconnect has not ended yet: one transfer at a time, and the
    // operator is told why the click did nothing.
    if (Transfer_Running()) {
        Output.Message(Previous_Transfer_Ending_Message());
        return;
    }
    Picture.Machine_State = {Sending_File_Text(), Caption_Look::Busy, true};
    Picture.File_Time.Shown = true;
    Transfer.Transfer_Percent.store(0, std::memory_order_release);
    Picture.Progress = 0;
    Timers.Set_Running(Tick_Timer::Blink, false);
    // State 7 first, so that a second click is refused even before the worker runs.
    Status.Comm_State.store(Sending_File, std::memory_order_release);
    const QByteArray name = NC_File_To_Send.File_Name.toUtf8();
    Transfer_Job job{NC_File_To_Send.File_Path, name.toStdString(), Settings.Settings.Folder_Name()};
    Worker.reset(); // an earlier, finished worker: joined at once
    Worker = std::make_unique<Send_NC_File_Thread_Class>(Controller_Link, Status, Transfer, std::move(job),
                                                         Timing);
    Worker->Start();
}

void File_Transfer::tmr_File_Sent_TimeTimer() {
    // Counted on every tick, also when the label belongs to others.
    const int32_t seconds = Transfer.Seconds_Since_Sent.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (Status.Machine_State.load(std::memory_order_acquire) == Machining ||
        Status.Comm_State.load(std::memory_order_acquire) == Sending_File)
        return;
    Picture.File_Time.Text = File_Sent_Text(seconds);
}

void File_Transfer::Show_File_Size() {
    if (auto text = Transfer.File_Size_Text.Take())
        Picture.File_Time.Text = *text;
}

bool File_Transfer::Transfer_Running() const {
    return Worker && !Worker->Finished();
}

void File_Transfer::Stop_Transfer() {
    if (Worker)
        Worker->Stop();
}

} // namespace talvo
