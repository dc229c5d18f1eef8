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

void Print_Tools(const std::vector<std::string>& names, bool json) {
    if (json) {
        QJsonArray tools;
        for (std::size_t i = 0; i < names.size(); ++i) {
            QJsonObject tool;
            tool.insert(QStringLiteral("number"), static_cast<int>(i));
            tool.insert(QStringLiteral("name"), Tool_Row_Name(names[i]));
            tools.append(tool);
        }
        Print_Json(QJsonDocument(tools).toJson(QJsonDocument::Indented));
        return;
    }
    QString text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += QStringLiteral("%1  %2\n")
                    .arg(static_cast<int>(i), 3)
                    .arg(Terminal_Safe(Tool_Row_Name(names[i])));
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
    auto tools_read = [&](const std::vector<std::string>& names) {
        // The report button's file, in the current folder; the command prints the path instead
        // of opening it.
        const Tool_Report report = controller.Make_Tool_Report(QDir::currentPath(), Kept_Tables_Folder());
        const Tool_Comparison comparison = report.Compare();
        const QString changes = Lines_Text(Tool_Comparison_Lines(comparison));
        if (options.Diff)
            Print_Out(changes);
        else
            Print_Tools(names, options.Json);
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
    return run.Exec([&] {
        controller.Read_Tools([&](const Tool_Table_Read& read) {
            if (read.Failure == Verb_Failure::None) {
                tools_read(read.Names);
            } else if (read.Failure != Verb_Failure::Stopped) {
                Print_Error(
                    (read.Failure == Verb_Failure::Link_Lost
                         ? QStringLiteral("the controller at %1 fell silent while its tools were read")
                         : QStringLiteral("the controller at %1 could not be asked for its tools"))
                        .arg(QString::fromStdString(controller.Address())));
                run.Finish(Exit_No_Answer);
            }
        });
    });
}

} // namespace talvo::cli
