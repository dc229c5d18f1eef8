#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "cli/Rendering.h"
#include "tools/Tool_List.h"
#include "tools/Tool_Report.h"

namespace talvo::cli {

namespace {

void Print_Tools(const Controller_Stack& stack, bool json) {
    const int count = stack.Controller_Status.Tool_Count;
    if (json) {
        QJsonArray tools;
        for (int i = 0; i < count; ++i) {
            QJsonObject tool;
            tool.insert(QStringLiteral("number"), i);
            tool.insert(QStringLiteral("name"), Tool_Row_Name(stack.Tools_Data.Tool_Name(i)));
            tools.append(tool);
        }
        Print_Json(QJsonDocument(tools).toJson(QJsonDocument::Indented));
        return;
    }
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1  %2\n")
                    .arg(i, 3)
                    .arg(Terminal_Safe(Tool_Row_Name(stack.Tools_Data.Tool_Name(i))));
    Print_Out(text);
}

} // namespace

int Run_Tools(const Options& options) {
    Controller_Stack stack(options.Addresses.front());
    Command_Run run(stack);
    stack.On_Link_Lost = [&] {
        Print_Error(QStringLiteral("the controller at %1 fell silent while its tools were read")
                        .arg(QString::fromStdString(stack.Address())));
        run.Finish(Exit_No_Answer);
    };
    // The tick that ends the fetch redraws the list from the top.
    stack.View.On_Tool_List = [&] {
        Print_Tools(stack, options.Json);
        if (!options.Report) {
            run.Finish(Exit_Ok);
            return;
        }
        // The report button's file, in the current folder; the command prints the path instead
        // of opening it.
        Tool_Report report(stack.Settings, stack.Controller_Status, stack.Tools_Data, nullptr,
                           System_Local_Date_Time, QLocale::system(), QDir::currentPath());
        const QString path = report.Report_Path();
        // The report writes silently or not at all: ask beforehand whether it can.
        const QFileInfo file(path);
        const bool writable =
            !path.isEmpty() &&
            (file.exists() ? file.isWritable() : QFileInfo(file.absolutePath()).isWritable());
        if (writable)
            report.Img_Generate_Text_FileClick();
        if (!writable || !QFileInfo::exists(path)) {
            Print_Error(
                QStringLiteral("the tool report could not be written in %1").arg(QDir::currentPath()));
            run.Finish(Exit_Cannot_Create);
            return;
        }
        Print_Out(file.absoluteFilePath() + QLatin1Char('\n'));
        run.Finish(Exit_Ok);
    };
    // A date/time or reset acknowledgement arriving late abandons the fetch, as in the window,
    // whose operator would click again: so does the command.
    run.After_Tick = [&] {
        if (stack.Controller_Status.Comm_State.load() == Polling)
            stack.Tools_Fetch.Img_Get_Tools_DataClick();
    };
    return run.Exec([&] { stack.Tools_Fetch.Img_Get_Tools_DataClick(); });
}

} // namespace talvo::cli
