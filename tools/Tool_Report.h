#pragma once
// The tool report: a plain-text file with a centred heading block and one line per named tool,
// written into the working folder and then handed to the desktop to open, with what changed in
// the table since the last one of the same controller in a file beside it. Failures are silent
// in the window; the command line says them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QLocale>
#include <QString>

#include "monitor/Controller_Status.h"
#include "monitor/Requests.h"
#include "settings/Settings.h"
#include "tools/Tool_Changes.h"
#include "tools/Tools_Data.h"

namespace talvo {

struct Tool_Report_Heading {
    std::string Machine_Name; // raw bytes
    bool Is_K5_Model = false;
    int32_t Serial_Number = 0;
    int32_t Tool_Count = 0;
    std::string Created_On; // the date-time text of the creation line
};

// "TALVO Tools - K4-1234 - Mill.txt"; no " - " part for an empty machine name. Nothing when the
// machine name would take the file out of the working folder ('/', '\', a zero byte, "." or "..").
std::optional<std::string> Tool_Report_File_Name(bool is_k5, int32_t serial, std::string_view machine_name);

// The text placed at the centre of a 69-column line: (69 − length) / 2 rounded halves to even,
// plus two spaces in front, at least one.
std::string Centred_Report_Line(std::string_view text);

// Short date, a space and the long time of the locale; the date alone at exactly midnight.
QString Report_Date_Time_Text(const Local_Date_Time& now, const QLocale& locale);

// Every byte of the report, lines ended by CR LF, names as stored.
std::string Tool_Report_Text(const Tool_Report_Heading& heading, const Tools_Data_Table& tools);

// "TALVO Tools - K4-1234 - Mill - changes.txt" beside "TALVO Tools - K4-1234 - Mill.txt".
QString Tool_Changes_Path(const QString& report_path);

// What writing the report gave: the report's path when it was written whole, and the reason
// otherwise (its file name and the system's words).
struct Tool_Report_Result {
    QString Path;
    QString Error;
    bool Ok() const { return Error.isEmpty(); }
};

// The report button of the tool panel. GUI thread.
class Tool_Report {
  public:
    // Opens a written report with the desktop's default application (the window provides it).
    using Open_Document_Function = std::function<void(const QString& path)>;

    // folder: where reports go; empty means the working folder, next to the settings file.
    // kept_tables_folder: where the last table of each controller is kept; empty means folder.
    Tool_Report(const Settings_File& settings, const TALVO_Status_Structure& status,
                const Tools_Data_Table& tools, Open_Document_Function open_document,
                Clock_Function clock = System_Local_Date_Time, QLocale locale = QLocale::system(),
                QString folder = QString(), QString kept_tables_folder = QString());

    // Writes the report over any earlier one of the same name and the changes beside it, keeps the
    // table, and opens the report. A name that would leave the folder gives nothing at all; a report
    // that cannot be written whole is not opened, and no older report or part of one is left in its
    // place.
    void Img_Generate_Text_FileClick();
    void Img_Generate_Text_FileDblClick() {}

    // The path of the report as it would be written now; empty when no file would be written.
    QString Report_Path() const;

    // The table in memory compared with the one kept for its controller.
    Tool_Comparison Compare() const;
    // The report, then its changes file: each written whole or not at all.
    Tool_Report_Result Write_Report(const Tool_Comparison& comparison) const;
    // Keeps the compared table as its controller's last one (nothing for a table not read whole).
    // Empty on success, else the reason.
    QString Keep(const Tool_Comparison& comparison) const;

  private:
    const Settings_File& Settings;
    const TALVO_Status_Structure& Status;
    const Tools_Data_Table& Tools;
    Open_Document_Function Open_Document;
    Clock_Function Clock;
    QLocale Locale;
    QString Folder;
    Tool_Table_Memory Kept_Tables;
};

} // namespace talvo
