// talvo: the TALVO Link companion on the command line — status, send, tools, reset, watch, report,
// discovery and dashboard, as the command table (Command_Line.cpp) declares them.
#include <QCoreApplication>
#include <QStringList>

#include "cli/Command_Line.h"
#include "cli/Command_Run.h"

using namespace talvo::cli;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("talvo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALVO_VERSION));
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    const Parsed_Command_Line parsed = Parse_Command_Line(args);
    if (!parsed.Error.isEmpty()) {
        Print_Error(Usage_Error_Line(parsed));
        return Exit_Usage;
    }
    if (parsed.Help)
        Print_Out(Help_Text(parsed.Command));
    else if (parsed.Version)
        Print_Out(QStringLiteral("talvo %1\n").arg(QCoreApplication::applicationVersion()));
    else if (!parsed.Completion.isEmpty())
        Print_Out(Completion_Script(parsed.Completion));
    else
        return Find_Command(parsed.Command)->Run(parsed.Values);
    return Exit_Ok;
}
