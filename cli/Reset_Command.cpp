/*
 * Asks one controller to reset its job counter and turns the outcome into a message and an exit
 * code; the request is made inside Exec, and the callback ends the command through Finish.
 */
#include "cli/Command_Run.h"
#include "cli/Commands.h"

namespace talvo::cli {

int Run_Reset(const Reset_Options& options) {
    Controller controller;
    Aim_At_Address(controller, options.Address);
    Command_Run run(controller);
    return run.Exec([&] {
        // A lost link and a request that could not be made differ only in their text, not in the
        // exit code. Stopped gets neither a message nor a Finish.
        controller.Reset_Job_Counter([&](Verb_Failure failure) {
            if (failure == Verb_Failure::None) {
                Print_Out(QStringLiteral("Job counter reset\n"));
                run.Finish(Exit_Ok);
            } else if (failure == Verb_Failure::Link_Lost) {
                Print_Error(QStringLiteral("the controller at %1 fell silent before acknowledging the reset")
                                .arg(QString::fromStdString(controller.Address())));
                run.Finish(Exit_No_Answer);
            } else if (failure != Verb_Failure::Stopped) {
                Print_Error(QStringLiteral("the controller at %1 could not be asked to reset")
                                .arg(QString::fromStdString(controller.Address())));
                run.Finish(Exit_No_Answer);
            }
        });
    });
}

} // namespace talvo::cli
