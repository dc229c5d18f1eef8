#pragma once
// The commands of `talvo`, one file each. Each runs the event loop of the application object
// and returns the program's exit code.

#include "cli/Command_Line.h"

namespace talvo::cli {

int Run_Status(const Options& options);
int Run_Send(const Options& options);
int Run_Tools(const Options& options);
int Run_Reset(const Options& options);
int Run_Watch(const Options& options);

} // namespace talvo::cli
