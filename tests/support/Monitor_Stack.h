#pragma once
// The monitoring core as the program assembles it, drawing into a recorded picture instead of
// the main window: settings in a fresh folder, the link, the controller state, the decoder, the session
// and the poll tick.

#include <QLocale>
#include <QTemporaryDir>

#include "monitor/Poll_Tick.h"
#include "monitor/Reply_Decoder.h"
#include "support/Recording_Output.h"
#include "support/Test_Support.h"

namespace talvo::test {

struct Monitor_Stack {
    explicit Monitor_Stack(Clock_Function clock = System_Local_Date_Time, QLocale locale = QLocale::system())
        : tick{session, view.Output, view, transfer, nc_file, std::move(clock), std::move(locale)} {
        session.Attach(&view.Output, &view);
    }
    // The receive thread uses the decoder: it ends before the members go.
    ~Monitor_Stack() { session.Stop_Link(); }
    Monitor_Stack(const Monitor_Stack&) = delete;
    Monitor_Stack& operator=(const Monitor_Stack&) = delete;

    QTemporaryDir dir;
    Settings_File settings{dir.filePath(QString::fromLatin1(Settings_File::File_Name))};
    Link link{Test_Link_Timing()};
    TALVO_Status_Structure status;
    Reply_Decoder decoder{status};
    Session session{settings, link, status, decoder};
    Recording_Output view;
    Transfer_Shared transfer;
    NC_File_To_Send_Structure nc_file;
    Poll_Tick tick;
};

} // namespace talvo::test
