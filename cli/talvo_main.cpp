// talvo: the TALVO Link companion on the command line — status, send, tools, reset, watch, report,
// discovery and dashboard.
#include <QCoreApplication>
#include <QStringList>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "cli/Report_Command.h"

using namespace talvo::cli;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALVO_VERSION));
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // The report reads files only: its own options, no controller.
    if (!args.isEmpty() && args.first() == QLatin1String("report"))
        return Run_Report(args.mid(1));
    const Parsed_Command_Line parsed = Parse_Command_Line(args);
    if (parsed.Help) {
        Print_Out(Help_Text(parsed.Help_For));
        return Exit_Ok;
    }
    if (parsed.Version) {
        Print_Out(QStringLiteral("talvo %1\n").arg(QCoreApplication::applicationVersion()));
        return Exit_Ok;
    }
    if (!parsed.Error.isEmpty()) {
        Print_Error(parsed.Error + QStringLiteral(" (see talvo --help)"));
        return Exit_Usage;
    }
    const Options& o = parsed.Values;
    if (o.Command == QLatin1String("status"))
        return Run_Status(o);
    if (o.Command == QLatin1String("send"))
        return Run_Send(o);
    if (o.Command == QLatin1String("tools"))
        return Run_Tools(o);
    if (o.Command == QLatin1String("reset"))
        return Run_Reset(o);
    if (o.Command == QLatin1String("discovery"))
        return Run_Discovery(o);
    if (o.Command == QLatin1String("dashboard"))
        return Run_Dashboard(o);
    return Run_Watch(o);
}
