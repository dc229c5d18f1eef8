#include <QJsonDocument>
#include <QLocale>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "cli/Rendering.h"

namespace talvo::cli {

int Run_Status(const Options& options) {
    Controller_Stack stack(options.Addresses.front());
    Command_Run run(stack);
    return run.Exec([&] {
        const publish::Controller_State state = stack.State();
        if (options.Json)
            Print_Out(QString::fromUtf8(QJsonDocument(publish::State_Json(state, publish::Utc_Now_Text()))
                                            .toJson(QJsonDocument::Indented)));
        else
            Print_Out(Status_Text(state, QLocale::system()));
        run.Finish(Exit_Ok);
    });
}

} // namespace talvo::cli
