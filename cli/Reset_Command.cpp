#include "cli/Command_Run.h"
#include "cli/Commands.h"

namespace talvo::cli {

int Run_Reset(const Reset_Options& options) {
    Controller controller;
    Aim_At_Address(controller, options.Address);
    Command_Run run(controller);
    int acknowledged_before = 0;
    controller.Subscribe([&](const Controller_Event& event) {
        if (event.Kind != Controller_Event_Kind::Machine || event.Machine.Kind != Event_Kind::Link_Lost)
            return;
        Print_Error(QStringLiteral("the controller at %1 fell silent before acknowledging the reset")
                        .arg(QString::fromStdString(controller.Address())));
        run.Finish(Exit_No_Answer);
    });
    run.After_Tick = [&] {
        if (controller.Replies.Reset_Acknowledgements() > acknowledged_before) {
            Print_Out(QStringLiteral("Job counter reset\n"));
            run.Finish(Exit_Ok);
            return;
        }
        // A late date/time acknowledgement also ends state 6 without a reset: ask again.
        if (controller.Controller_Status.Comm_State.load() == Polling)
            controller.Monitor.Img_Button_Parts_ResetClick();
    };
    return run.Exec([&] {
        acknowledged_before = controller.Replies.Reset_Acknowledgements();
        // The button's click: the poll tick repeats the request every 200 ms until acknowledged.
        controller.Monitor.Img_Button_Parts_ResetClick();
    });
}

} // namespace talvo::cli
