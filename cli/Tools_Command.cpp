#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "cli/Rendering.h"
#include "tools/Tool_List.h"
#include "tools/Tool_Report.h"

namespace talvo::cli {

namespace {

// --diff: the table changed since the last read (0 when it did not).
constexpr int Exit_Changed = 1;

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
        Print_Json(QJsonDocument(tools).toJson(QJsonDocument::Indented));
        return;
    }
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1  %2\n")
                    .arg(i, 3)
                    .arg(Terminal_Safe(Tool_Row_Name(controller.Tools_Data.Tool_Name(i))));
    Print_Out(text);
}

// The window keeps its files here when started from the menu, so both see the same kept tables;
// `talvo` itself has no settings file to keep them beside.
QString Kept_Tables_Folder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("talvo-link"));
}

QString Lines_Text(const std::vector<QString>& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

} // namespace

int Run_Tools(const Tools_Options& options) {
    Controller controller;
    Aim_At_Address(controller, options.Address);
    Command_Run run(controller);
    auto tools_read = [&] {
        // The report button's file, in the current folder; the command prints the path instead
        // of opening it.
        const Tool_Report report(controller.Settings, controller.Controller_Status, controller.Tools_Data,
                                 nullptr, System_Local_Date_Time, QLocale::system(), QDir::currentPath(),
                                 Kept_Tables_Folder());
        const Tool_Comparison comparison = report.Compare();
        const QString changes = Lines_Text(Tool_Comparison_Lines(comparison));
        if (options.Diff)
            Print_Out(changes);
        else
            Print_Tools(controller, options.Json);
        Tool_Report_Result written;
        if (options.Report) {
            written = report.Write_Report(comparison);
            if (!written.Ok()) {
                Print_Error(QStringLiteral("the tool report could not be written: %1").arg(written.Error));
                run.Finish(Exit_Cannot_Create);
                return;
            }
        }
        // Kept only once the changes are shown or written, so that none goes unseen.
        if (const QString kept = report.Keep(comparison); !kept.isEmpty())
            Print_Error(
                QStringLiteral("the tool table could not be kept for the next comparison: %1").arg(kept));
        if (!options.Diff) {
            std::fputs(changes.toUtf8().constData(), stderr);
            std::fflush(stderr);
        }
        if (options.Report)
            Print_Out(QFileInfo(written.Path).absoluteFilePath() + QLatin1Char('\n'));
        run.Finish(options.Diff && !comparison.Changes.empty() ? Exit_Changed : Exit_Ok);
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
