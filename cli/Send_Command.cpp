/*
 * Checks an NC file, sends it to one controller and shows the progress on standard output.
 * Run_Send tests the file locally first, then hands its path to Send_File inside Exec with two
 * callbacks, one for the result and one for the percentage. Both share the progress state, and
 * ended keeps late percentages from being printed behind the final message.
 */
#include <chrono>
#include <cstdio>

#include <QFile>
#include <QFileInfo>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "cli/Rendering.h"
#include "cli/Terminal.h"
#include "transfer/NC_File_Choice.h"

namespace talvo::cli {

int Run_Send(const Send_Options& options) {
    // Everything about the file is settled before a single datagram leaves.
    const QFileInfo info(options.File);
    // Opening the file is the real test of whether it can be read; the probe is closed at once,
    // since Send_File is given only the path.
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
    Command_Run run(controller);
    const bool terminal = Is_Terminal(stdout);
    auto started = std::chrono::steady_clock::now();
    // -1 matches no real percentage, so the first report is shown even when it is 0.
    int shown_tenths = -1;
    int shown_percent = -1;
    auto show_progress = [&](int percent) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const QString text = Progress_Text({percent, size, seconds});
        if (terminal) {
            // The carriage return and the erase sequence rewrite one line, so a shorter text
            // leaves no remains of a longer one.
            if (percent != shown_percent)
                Print_Out(QStringLiteral("\r") + text + QStringLiteral("\x1b[K"));
        } else if (percent / 10 != shown_tenths) {
            // A pipe or file gets one line per ten per cent: 40 to 49 all give 4, so only the
            // first of them is printed.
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
    return run.Exec([&] {
        // The clock starts again here, so that the seconds shown leave out the time before the
        // transfer was asked for.
        started = std::chrono::steady_clock::now();
        controller.Send_File(
            path, options.Folder,
            [&](const Send_Result& result) {
                switch (result.Failure) {
                case Verb_Failure::None:
                    if (result.Code != 0) {
                        // The transfer's own result code; its popup says the same.
                        fail(result.Message, result.Code);
                        return;
                    }
                    // Set before show_progress(100): ended only gates the percentage callback, so
                    // this last report still gets through.
                    ended = true;
                    show_progress(100);
                    end_progress();
                    Print_Out(QStringLiteral("Sent %1 (%2 bytes)\n").arg(choice.File_Name).arg(size));
                    run.Finish(Exit_Ok);
                    return;
                case Verb_Failure::Machine_Running:
                    // The window hides its send button while the machine runs a job.
                    Print_Error(
                        QStringLiteral("the machine is machining; send the file once it has stopped"));
                    run.Finish(Exit_Try_Later);
                    return;
                case Verb_Failure::Stopped:
                    return;
                default:
                    fail(QStringLiteral("the controller at %1 could not be asked to take the file")
                             .arg(QString::fromStdString(controller.Address())),
                         3);
                    return;
                }
            },
            [&](int percent) {
                if (!ended)
                    show_progress(percent);
            });
    });
}

} // namespace talvo::cli
