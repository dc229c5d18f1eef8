#pragma once
// The commands of `talvo`, one file each. Each runs the event loop of the application object
// and returns the program's exit code.

#include <memory>

#include "cli/Command_Line.h"
#include "web/Web_Dashboard.h"

namespace talvo::cli {

int Run_Status(const Options& options);
int Run_Send(const Options& options);
int Run_Tools(const Options& options);
int Run_Reset(const Options& options);
int Run_Watch(const Options& options);
int Run_Discovery(const Options& options);

// Discovery_Command.cpp: the parts of the command line that concern Home Assistant discovery.
// Checks the discovery command's arguments and fills options; the usage error, or "" when fine.
QString Check_Discovery_Command(Options& options, const QStringList& positional);
QString Discovery_Help_Text();

int Run_Dashboard(const Options& options);

// The web dashboard of --http (nothing without it), its address told on standard error; on
// failure exit_code is set and the reason told.
std::unique_ptr<web::Web_Dashboard> Start_Web_Dashboard(const Options& options, int& exit_code);

} // namespace talvo::cli
