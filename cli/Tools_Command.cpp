#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "tools/Tool_List.h"
#include "tools/Tool_Report.h"

namespace talvo::cli {

namespace {

void Print_Tools(const Controller& controller, bool json) {
    const int count = controller.Controller_Status.Tool_Count;
    if (json) {
        QJsonArray tools;
        for (int i = 0; i < count; ++i) {
            QJsonObject tool;
            tool.insert(QStringLiteral("number"), i);
            tool.insert(QStringLiteral("name"), Tool_Row_Name(controller.Tools_Data.Tool_Name(i)));
            tools.append(tool);
        }
        Print_Out(QString::fromUtf8(QJsonDocument(tools).toJson(QJsonDocument::Indented)));
        return;
    }
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1  %2\n").arg(i, 3).arg(Tool_Row_Name(controller.Tools_Data.Tool_Name(i)));
    Print_Out(text);
}

} // namespace

int Run_Tools(const Options& options) {
    Controller controller;
    Aim_At_Address(controller, options.Addresses.front());
    Command_Run run(controller);
    auto tools_read = [&] {
        Print_Tools(controller, options.Json);
        if (!options.Report) {
            run.Finish(Exit_Ok);
            return;
        }
        // The report button's file, in the current folder; the command prints the path instead
        // of opening it.
        Tool_Report report(controller.Settings, controller.Controller_Status, controller.Tools_Data, nullptr,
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
    controller.Subscribe([&](const Controller_Event& event) {
        if (event.Kind == Controller_Event_Kind::Tools_Read) {
            tools_read();
        } else if (event.Kind == Controller_Event_Kind::Machine &&
                   event.Machine.Kind == Event_Kind::Link_Lost) {
            Print_Error(QStringLiteral("the controller at %1 fell silent while its tools were read")
                            .arg(QString::fromStdString(controller.Address())));
            run.Finish(Exit_No_Answer);
        }
    });
    // A date/time or reset acknowledgement arriving late abandons the fetch, as in the window,
    // whose operator would click again: so does the command.
    run.After_Tick = [&] {
        if (controller.Controller_Status.Comm_State.load() == Polling)
            controller.Tools_Fetch.Img_Get_Tools_DataClick();
    };
    return run.Exec([&] { controller.Tools_Fetch.Img_Get_Tools_DataClick(); });
}

} // namespace talvo::cli
