/*
 * Turns the push options into a service whose lines go to Print_Error, and a controller's state
 * into the context that goes with an event.
 */
#include "cli/Watch_Push.h"

#include "cli/Command_Run.h"
#include "cli/Rendering.h"

namespace talvo::cli {

std::unique_ptr<push::Push_Service> Start_Watch_Push(const Push_Options& options, bool& failed) {
    // Cleared first, so a null result has two meanings: failed still false when no targets were
    // given, true when no plan could be made.
    failed = false;
    if (options.Targets.isEmpty())
        return nullptr;
    push::Push_Settings settings;
    settings.Targets = options.Targets;
    settings.Format = push::Parse_Format(options.Format).value_or(push::Push_Format::Json);
    settings.Token_File = options.Token_File;
    settings.Ca_File = options.Ca_File;
    QString error;
    if (const auto events = push::Parse_Event_List(options.Events, error))
        settings.Events = *events;
    const auto plan = push::Make_Push_Plan(settings, error);
    if (!plan) {
        Print_Error(error);
        failed = true;
        return nullptr;
    }
    // A line may carry the receiver's own words: shown as every controller text is.
    return std::make_unique<push::Push_Service>(
        *plan, [](const QString& line) { Print_Error(Terminal_Safe(line)); });
}

push::Event_Context Watch_Push_Context(const Controller_State& state, const QString& machine_name) {
    push::Event_Context c;
    c.Machine = machine_name.isEmpty() ? Display_Name(state) : machine_name;
    c.Address = QString::fromStdString(state.Address);
    // The name is passed on as given, even when empty; only Machine falls back to the controller's
    // own name.
    c.State = State_Json(state, Utc_Now_Text(), machine_name);
    return c;
}

} // namespace talvo::cli
