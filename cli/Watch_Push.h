#pragma once
// `talvo watch --push ...`: the push service from the options, and what a message says about
// the controller an event came from.

#include <memory>

#include "cli/Command_Options.h"
#include "controller/State_Json.h"
#include "push/Push_Service.h"

namespace talvo::cli {

// Nothing without --push; nothing and a line on standard error when a file cannot be used.
std::unique_ptr<push::Push_Service> Start_Watch_Push(const Push_Options& options, bool& failed);

// The command-line program has no machine name: the controller's name (its address before it
// has identified itself) stands for it.
push::Event_Context Watch_Push_Context(const Controller_State& state, const QString& machine_name = {});

} // namespace talvo::cli
