#include <chrono>
#include <cstdio>

#include <QFile>
#include <QFileInfo>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "cli/Rendering.h"
#include "cli/Terminal.h"
#include "transfer/NC_File_Choice.h"
#include "transfer/Transfer_State.h"

namespace talvo::cli {

int Run_Send(const Send_Options& options) {
    // Everything about the file is settled before a single datagram leaves.
    const QFileInfo info(options.File);
    QFile probe(options.File);
    if (!info.exists() || !info.isFile() || !probe.open(QIODevice::ReadOnly)) {
        Print_Error(QStringLiteral("send: cannot read '%1'").arg(options.File));
        return Exit_Usage;
    }
    probe.close();
    const QString path = info.absoluteFilePath();
    const NC_File_Choice choice = Choose_NC_File({path});
    if (!choice.Accepted) {
        Print_Error(QStringLiteral("send: '%1': %2").arg(options.File, choice.File_Name));
        return Exit_Usage;
    }
    const int64_t size = info.size();

    Controller controller;
    Aim_At_Address(controller, options.Address);
    controller.Settings.Settings.Set_Folder_Name(Folder_Name_From_Text(options.Folder));
    Command_Run run(controller);
    const bool terminal = Is_Terminal(stdout);
    auto started = std::chrono::steady_clock::now();
    int shown_tenths = -1;
    int shown_percent = -1;
    auto show_progress = [&](int percent) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const QString text = Progress_Text({percent, size, seconds});
        if (terminal) {
            if (percent != shown_percent)
                Print_Out(QStringLiteral("\r") + text + QStringLiteral("\x1b[K"));
        } else if (percent / 10 != shown_tenths) {
            Print_Out(text + QLatin1Char('\n'));
            shown_tenths = percent / 10;
        }
        shown_percent = percent;
    };
    auto end_progress = [&] {
        if (terminal && shown_percent >= 0)
            Print_Out(QStringLiteral("\n"));
    };
    bool ended = false;
    auto fail = [&](const QString& message, int32_t code) {
        ended = true;
        end_progress();
        Print_Error(QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        run.Finish(code);
    };
    controller.Subscribe([&](const Controller_Event& event) {
        if (ended)
            return;
        if (event.Kind == Controller_Event_Kind::Machine &&
            event.Machine.Kind == Event_Kind::Transfer_Ended) {
            if (!event.Machine.Transfer_Ok) {
                // The transfer's own result code; its popup follows and says the same.
                fail(event.Machine.Transfer_Message, event.Machine.Transfer_Result);
                return;
            }
            ended = true;
            show_progress(100);
            end_progress();
            Print_Out(QStringLiteral("Sent %1 (%2 bytes)\n").arg(choice.File_Name).arg(size));
            run.Finish(Exit_Ok);
        } else if (event.Kind == Controller_Event_Kind::Message) {
            // Any other popup ends the send: the transfer could not start.
            fail(event.Message, 3);
        }
    });
    run.After_Tick = [&] {
        if (controller.Controller_Status.Comm_State.load() == Sending_File)
            show_progress(controller.Transfers.Transfer.Transfer_Percent.load());
    };
    return run.Exec([&] {
        // The window hides its send button while the machine runs a job.
        if (controller.Controller_Status.Machine_State.load() == Machining) {
            Print_Error(QStringLiteral("the machine is machining; send the file once it has stopped"));
            run.Finish(Exit_Try_Later);
            return;
        }
        started = std::chrono::steady_clock::now();
        controller.Transfers.FormDropFiles({path});
        controller.Transfers.Img_Send_File_ConnectClick();
    });
}

} // namespace talvo::cli
