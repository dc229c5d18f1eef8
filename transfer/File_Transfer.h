#pragma once
// The main window's file-transfer commands: the drop, the folder box, the send button, the
// time-since-sending timer. Owns the chosen file, the values the worker hands back and the worker
// itself. GUI thread only; the window forwards its events here and draws the picture they leave.

#include <memory>

#include <QString>
#include <QStringList>

#include "link/Link.h"
#include "monitor/Controller_Status.h"
#include "monitor/Tick_Timers.h"
#include "monitor/Transfer_State.h"
#include "monitor/Window_Picture.h"
#include "settings/Settings.h"
#include "transfer/NC_File_Choice.h"
#include "transfer/Send_NC_File_Thread.h"

namespace talvo {

class File_Transfer {
  public:
    File_Transfer(Link& link, TALVO_Status_Structure& status, Settings_File& settings, Window_Output& output,
                  Tick_Timers& timers, Transfer_Timing timing = {},
                  File_Size_Function size_of = Disk_File_Size);
    // A running transfer is stopped and joined before anything it uses goes away.
    ~File_Transfer();
    File_Transfer(const File_Transfer&) = delete;
    File_Transfer& operator=(const File_Transfer&) = delete;

    NC_File_To_Send_Structure NC_File_To_Send;
    Transfer_Shared Transfer;

    // Files dropped on the main window; only the first counts.
    void FormDropFiles(const QStringList& paths);
    // Every change of the folder box's text. The result tells the window whether saving failed.
    Settings_Io_Result Edit_TALVO_FolderChange(const QString& text);
    // The send button.
    void Img_Send_File_ConnectClick();
    // The 1000 ms timer of the time since the last file was sent.
    void tmr_File_Sent_TimeTimer();
    // Shows the file size the worker handed over, if any; call on every poll tick.
    void Show_File_Size();

    // True while a worker exists that has not finished.
    bool Transfer_Running() const;
    // Stops a running transfer and waits for its end (program end).
    void Stop_Transfer();

  private:
    Link& Controller_Link;
    TALVO_Status_Structure& Status;
    Settings_File& Settings;
    Window_Output& Output;
    Window_Picture& Picture;
    Tick_Timers& Timers;
    Transfer_Timing Timing;
    File_Size_Function Size_Of;
    std::unique_ptr<Send_NC_File_Thread_Class> Worker;
};

} // namespace talvo
