/*
 * Writes a fixed-layout text listing of the tool table, with a second file telling what changed
 * since the table kept before. The free functions turn plain values into names, lines and text;
 * the class takes those values from the settings, status and tool table it refers to. A button
 * click runs Compare, Write_Report and Keep in that order, passing one Tool_Comparison through.
 * Keep comes last because it replaces the table that Compare reads. Empty strings carry the
 * outcome: an empty path means no report, an empty error means success.
 */
#include "tools/Tool_Report.h"

#include <algorithm>
#include <cmath>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include "monitor/Session.h"

namespace talvo {

namespace {

constexpr std::string_view Line_End = "\r\n";

std::string Model_Prefix(bool is_k5) {
    return is_k5 ? "K5-" : "K4-";
}

void Add_Line(std::string& out, std::string_view line) {
    out.append(line);
    out.append(Line_End);
}

// The long time format without its time-zone part: the report gives the wall-clock time only.
QString Long_Time_Format(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    bool quoted = false;
    for (const QChar c : format) {
        // Text between apostrophes is literal, so a t inside it stays. A doubled apostrophe flips
        // the flag twice and leaves it as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        kept.append(c);
    }
    // Trimming drops the space left where the zone stood: "h:mm:ss AP t" becomes "h:mm:ss AP".
    return kept.trimmed();
}

} // namespace

std::optional<std::string> Tool_Report_File_Name(bool is_k5, int32_t serial, std::string_view machine_name) {
    // The length 3 is passed because the literal contains a zero byte; without it the view would
    // end there and a zero byte in the name would go unnoticed.
    if (machine_name == "." || machine_name == ".." ||
        machine_name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
        return std::nullopt;
    std::string name = "TALVO Tools - " + Model_Prefix(is_k5) + std::to_string(serial);
    if (!machine_name.empty()) {
        name += " - ";
        name += machine_name;
    }
    name += ".txt";
    return name;
}

std::string Centred_Report_Line(std::string_view text) {
    // Signed arithmetic, since a text longer than 69 bytes makes this negative. 28 bytes give
    // 20.5, rounded to 20, so 22 spaces; 26 bytes give 21.5, rounded to 22, so 24 spaces. The
    // length is in bytes, so a multi-byte character moves the line left.
    const double half = (69.0 - static_cast<double>(text.size())) / 2.0;
    const long n = std::lround(std::nearbyint(half));
    const auto spaces = static_cast<std::size_t>(std::max<long>(1, n + 2));
    std::string line(spaces, ' ');
    line.append(text);
    return line;
}

QString Report_Date_Time_Text(const Local_Date_Time& now, const QLocale& locale) {
    const QDate date(now.Year, now.Month, now.Day);
    QString text = locale.toString(date, QLocale::ShortFormat);
    if (now.Hour != 0 || now.Minute != 0 || now.Second != 0) {
        text += QLatin1Char(' ');
        text += locale.toString(QTime(now.Hour, now.Minute, now.Second), Long_Time_Format(locale));
    }
    return text;
}

std::string Tool_Report_Text(const Tool_Report_Heading& h, const Tools_Data_Table& tools) {
    const std::string rule(76, '-');
    std::string out;
    Add_Line(out, rule);
    if (h.Machine_Name.empty())
        Add_Line(out, std::string(31, ' ') + "TOOLS DATA");
    else
        Add_Line(out, Centred_Report_Line("Tools Data for Machine: " + h.Machine_Name));
    Add_Line(out, Centred_Report_Line("TALVO Serial No: " + Model_Prefix(h.Is_K5_Model) +
                                      std::to_string(h.Serial_Number)));
    Add_Line(out, Centred_Report_Line("Created on: " + h.Created_On));
    Add_Line(out, rule);
    Add_Line(out, " ");
    Add_Line(out, "TOOL NO.     TOOL NAME");
    Add_Line(out, std::string(8, '=') + std::string(5, ' ') + std::string(30, '='));
    // A count outside 0 to 100 is pulled to the nearer end, which keeps the loop inside the table.
    const int count = std::clamp(h.Tool_Count, 0, Tools_Data_Table::Size);
    for (int i = 0; i < count; ++i) {
        const std::string name = tools.Tool_Name(i);
        // An empty name drops its line but the other tools keep their numbers. A tool not yet read
        // holds "-" and is listed.
        if (name.empty())
            continue;
        // Every name starts in column 14, under "TOOL NAME".
        const std::size_t gap = i < 10 ? 9 : i < 100 ? 8 : 7;
        Add_Line(out, "   " + std::to_string(i) + std::string(gap, ' ') + name);
    }
    Add_Line(out, " ");
    Add_Line(out, " ");
    Add_Line(out, std::string(25, ' ') + "-- MAKE WITH TALVO --");
    return out;
}

QString Tool_Changes_Path(const QString& report_path) {
    // The 4 is the length of ".txt", so the path must be a non-empty one from Report_Path.
    return report_path.chopped(4) + QStringLiteral(" - changes.txt");
}

// The settings, status and table are held by reference and must outlive this object. Kept_Tables
// falls back on the member Folder, not the parameter, which has been moved from by then; this
// relies on Folder being declared before Kept_Tables.
Tool_Report::Tool_Report(const Settings_File& settings, const TALVO_Status_Structure& status,
                         const Tools_Data_Table& tools, Open_Document_Function open_document,
                         Clock_Function clock, QLocale locale, QString folder, QString kept_tables_folder)
    : Settings(settings), Status(status), Tools(tools), Open_Document(std::move(open_document)),
      Clock(std::move(clock)), Locale(std::move(locale)), Folder(std::move(folder)),
      Kept_Tables(kept_tables_folder.isEmpty() ? Folder : kept_tables_folder) {}

QString Tool_Report::Report_Path() const {
    const auto name =
        Tool_Report_File_Name(Status.Is_K5_Model, Status.Serial_Number, Settings.Settings.Machine_Name());
    if (!name)
        return {};
    const QString file = QString::fromUtf8(name->data(), static_cast<qsizetype>(name->size()));
    return Folder.isEmpty() ? file : QDir(Folder).filePath(file);
}

Tool_Comparison Tool_Report::Compare() const {
    Kept_Tool_Table now;
    now.Controller = (Status.Is_K5_Model ? "K5-" : "K4-") + std::to_string(Status.Serial_Number);
    now.Address = Controller_Address(Settings.Settings);
    now.Read_At = QDateTime::currentDateTimeUtc();
    const Tools_Read_Source source = Tools.Read_Source();
    // Names are compared only if a finished read came from the controller now in the status;
    // otherwise the result carries the heading values in Now but no names.
    if (!source.Complete || source.Is_K5_Model != Status.Is_K5_Model ||
        source.Serial_Number != Status.Serial_Number) {
        Tool_Comparison not_read;
        not_read.Now = now;
        return not_read;
    }
    // The count is that of the finished read, not the current status, so names and count belong
    // together. A name's position in the list is its tool number.
    const int count = std::clamp(source.Tool_Count, 0, Tools_Data_Table::Size);
    for (int i = 0; i < count; ++i)
        now.Names.push_back(Tools.Tool_Name(i));
    return Kept_Tables.Compare(now);
}

namespace {

// Writes one file whole. On failure nothing older or partial passes for it: a file written in
// place (its folder would take no temporary file) is emptied again.
QString Write_Or_Clear(const QString& path, const std::string& text) {
    const Whole_File_Result written =
        Write_Whole_File(path, QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (written.Ok())
        return {};
    if (written.In_Place && QFileInfo(path).isFile())
        QFile::resize(path, 0);
    return QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), written.Error);
}

} // namespace

// Path and Error can both be set: the report was written but its changes file was not. Ok() is
// then false although there is a report to open.
Tool_Report_Result Tool_Report::Write_Report(const Tool_Comparison& comparison) const {
    const QString path = Report_Path();
    if (path.isEmpty())
        return {{}, QStringLiteral("the machine name cannot be part of a file name")};
    Tool_Report_Heading heading;
    heading.Machine_Name = Settings.Settings.Machine_Name();
    heading.Is_K5_Model = Status.Is_K5_Model;
    heading.Serial_Number = Status.Serial_Number;
    heading.Tool_Count = Status.Tool_Count;
    heading.Created_On = Report_Date_Time_Text(Clock(), Locale).toStdString();
    if (QString error = Write_Or_Clear(path, Tool_Report_Text(heading, Tools)); !error.isEmpty())
        return {{}, error};
    std::string changes;
    for (const QString& line : Tool_Comparison_Lines(comparison))
        changes += line.toStdString() + "\r\n";
    if (QString error = Write_Or_Clear(Tool_Changes_Path(path), changes); !error.isEmpty())
        return {path, error};
    return {path, {}};
}

QString Tool_Report::Keep(const Tool_Comparison& comparison) const {
    // Returns the same empty string as success, and leaves the earlier kept table untouched
    // instead of replacing it with one without names.
    if (comparison.Kind == Tool_Comparison_Kind::Not_Read)
        return {};
    return Kept_Tables.Keep(comparison.Now);
}

void Tool_Report::Img_Generate_Text_FileClick() {
    const Tool_Comparison comparison = Compare();
    const Tool_Report_Result written = Write_Report(comparison);
    // The table is kept only once its changes are on disk, or they would never be shown.
    if (written.Ok())
        Keep(comparison);
    // A report that could not be written is not opened: an older one of the same name would
    // otherwise be shown as if it were new.
    if (!written.Path.isEmpty() && Open_Document)
        Open_Document(QFileInfo(written.Path).absoluteFilePath());
}

} // namespace talvo
