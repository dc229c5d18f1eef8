#include "cli/Command_Run.h"
#include "cli/Commands.h"

namespace talvo::cli {

int Run_Reset(const Options& options) {
    Controller_Stack stack(options.Addresses.front());
    Command_Run run(stack);
    int acknowledged_before = 0;
    stack.On_Link_Lost = [&] {
        Print_Error(QStringLiteral("the controller at %1 fell silent before acknowledging the reset")
                        .arg(QString::fromStdString(stack.Address())));
        run.Finish(Exit_No_Answer);
    };
    run.After_Tick = [&] {
        if (stack.Replies.Reset_Acknowledgements() > acknowledged_before) {
            Print_Out(QStringLiteral("Job counter reset\n"));
            run.Finish(Exit_Ok);
            return;
        }
        // A late date/time acknowledgement also ends state 6 without a reset: ask again.
        if (stack.Controller_Status.Comm_State.load() == Polling)
            stack.Monitor.Img_Button_Parts_ResetClick();
    };
    return run.Exec([&] {
        acknowledged_before = stack.Replies.Reset_Acknowledgements();
        // The button's click: the poll tick repeats the request every 200 ms until acknowledged.
        stack.Monitor.Img_Button_Parts_ResetClick();
    });
}

} // namespace talvo::cli
