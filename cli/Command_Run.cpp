/*
 * Runs a one-controller command on the Qt event loop and carries its output to the standard
 * streams. Exec starts the deadline and the controller, then blocks; poll events first detect the
 * connection and afterwards drive After_Tick. Finish, called by the deadline or the command, ends
 * the loop with the exit code.
 */
#include "cli/Command_Run.h"

#include <cstdio>

#include <QCoreApplication>

#include "cli/Command_Line.h"
#include "cli/Rendering.h"

namespace talvo::cli {

int Connect_Limit_Ms(const Link_Timing& timing) {
    // With a reply wait of 2200 ms (step times tests) this gives 4400 ms.
    return 2 * timing.Reply_Wait_Step_Ms * timing.Reply_Wait_Tests;
}

void Print_Error(const QString& text) {
    std::fprintf(stderr, "talvo: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void Print_Out(const QString& text) {
    Print_Bytes(text.toUtf8());
}

void Print_Bytes(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void Print_Json(const QByteArray& json) {
    const QByteArray bytes = Json_Terminal_Safe(json);
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

Command_Run::Command_Run(Controller& controller) : Core(controller) {
    Deadline.setSingleShot(true);
}

int Command_Run::Exec(const std::function<void()>& connected) {
    Deadline.setInterval(Connect_Limit_Ms(Core.Timing()));
    QObject::connect(&Deadline, &QTimer::timeout, [this] {
        Print_Error(QStringLiteral("no answer from the controller at %1")
                        .arg(QString::fromStdString(Core.Address())));
        Finish(Exit_No_Answer);
    });
    Told = Core.Subscribe([this, connected](const Controller_Event& event) {
        // Ticks still delivered after Finish must not call back into the command.
        if (event.Kind != Controller_Event_Kind::Polled || Finished)
            return;
        if (!Is_Connected) {
            // The tick that drew a status reply has put the window's texts in place.
            if (Core.Online()) {
                Is_Connected = true;
                // Stopped before the command takes over, so its work may outlast the connection
                // limit.
                Deadline.stop();
                connected();
            }
            return;
        }
        if (After_Tick)
            After_Tick();
    });
    Deadline.start();
    Core.Start();
    const int code = QCoreApplication::exec();
    Core.Stop();
    return code;
}

void Command_Run::Finish(int code) {
    // The first code wins; later calls change nothing.
    if (Finished)
        return;
    Finished = true;
    QCoreApplication::exit(code);
}

} // namespace talvo::cli
