#pragma once
// The commands of `talvo`, one file each. Each runs the event loop of the application object
// and returns the program's exit code; each declares its options for the command table.

#include <memory>

#include "cli/Command_Line.h"
#include "cli/Option_Groups.h"
#include "web/Web_Dashboard.h"

namespace talvo::cli {

int Run_Status(const Status_Options& options);
int Run_Send(const Send_Options& options);
int Run_Tools(const Tools_Options& options);
int Run_Reset(const Reset_Options& options);
int Run_Watch(const Watch_Options& options);
int Run_Discovery(const Discovery_Options& options);
int Run_Dashboard(const Dashboard_Options& options);

// The commands' declarations (Watch_Options.cpp, Discovery_Command.cpp, Dashboard_Options.cpp).
Command_Spec<Watch_Options> Watch_Command_Spec();
Command_Spec<Discovery_Options> Discovery_Command_Spec();
Command_Spec<Dashboard_Options> Dashboard_Command_Spec();

// The web dashboard of --http (nothing without it), its address told on standard error; on
// failure exit_code is set and the reason told.
std::unique_ptr<web::Web_Dashboard> Start_Web_Dashboard(const Http_Options& http, int& exit_code);
// The lines said once the dashboard listens at bound ("http://HOST:PORT/"): its addresses (each
// network address of the machine when every address is bound) and a warning when a page on a
// non-loopback address asks no token.
QStringList Web_Announcement(const Http_Options& http, const QString& bound);

} // namespace talvo::cli
