#pragma once
// The tool report: a plain-text file with a centred heading block and one line per named tool,
// written into the working folder and then handed to the desktop to open. Failures are silent.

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

// The report button of the tool panel. GUI thread.
class Tool_Report {
  public:
    // Opens a written report with the desktop's default application (the window provides it).
    using Open_Document_Function = std::function<void(const QString& path)>;

    // folder: where reports go; empty means the working folder, next to the settings file.
    Tool_Report(const Settings_File& settings, const TALVO_Status_Structure& status,
                const Tools_Data_Table& tools, Open_Document_Function open_document,
                Clock_Function clock = System_Local_Date_Time, QLocale locale = QLocale::system(),
                QString folder = QString());

    // Writes the report over any earlier one of the same name and opens it. A name that would
    // leave the folder, or a file that cannot be created, gives nothing at all; a write cut short
    // leaves what was written and is opened like a whole one.
    void Img_Generate_Text_FileClick();
    void Img_Generate_Text_FileDblClick() {}

    // The path of the report as it would be written now; empty when no file would be written.
    QString Report_Path() const;

  private:
    const Settings_File& Settings;
    const TALVO_Status_Structure& Status;
    const Tools_Data_Table& Tools;
    Open_Document_Function Open_Document;
    Clock_Function Clock;
    QLocale Locale;
    QString Folder;
};

} // namespace talvo
