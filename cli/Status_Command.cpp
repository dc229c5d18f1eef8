#include <QJsonDocument>
#include <QLocale>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "cli/Rendering.h"

namespace talvo::cli {

namespace {

// Ticks to wait after the first status for a round trip to report: the first status request often
// leaves in the very tick whose date/time request was acknowledged, and is not timed.
constexpr int Round_Trip_Ticks = 5;

} // namespace

int Run_Status(const Status_Options& options) {
    Controller controller;
    Aim_At_Address(controller, options.Address);
    Command_Run run(controller);
    int ticks_left = Round_Trip_Ticks;
    auto print = [&] {
        const Controller_State state = controller.State();
        if (options.Json)
            Print_Json(QJsonDocument(State_Json(state, Utc_Now_Text())).toJson(QJsonDocument::Indented));
        else
            Print_Out(Status_Text(state, QLocale::system()));
        run.Finish(Exit_Ok);
    };
    auto timed = [&] { return controller.State().Link.Round_Trip_Ms.has_value(); };
    run.After_Tick = [&] {
        if (timed() || --ticks_left <= 0)
            print();
    };
    return run.Exec([&] {
        if (timed())
            print();
    });
}

} // namespace talvo::cli
