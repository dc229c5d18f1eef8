/*
 * Compares a controller's tool table with the one kept from its last read, and words the result.
 * Compare loads the kept file and fills a Tool_Comparison, which Tool_Comparison_Lines turns into
 * text; Keep writes the new table in place of the old. Compare has to come before Keep, or the new
 * table would be compared with itself. Kept_Table_Bytes and Parse_Kept_Table share one strict line
 * layout, so a change to one needs the same change in the other.
 */
#include "tools/Tool_Changes.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QList>

#include "settings/Whole_File.h"
#include "tools/Tool_List.h"

namespace talvo {

namespace {

// The parser wants exactly this first line, so after a change here files kept earlier count as
// unreadable and their controllers as never read.
constexpr const char* Format_Line = "TALVO Link tool table 1";
// Prefix and suffix build both the path in Path_For and the wildcard in Compare; the search finds
// only files named this way.
constexpr const char* File_Prefix = "TALVO_Tools_";
constexpr const char* File_Suffix = ".last";
// A kept file is a few kilobytes; anything much larger is not one.
constexpr qint64 Largest_Kept_File = 64 * 1024;

// Line ends, tabs and escape characters all fall in this category, so a name can neither split an
// output line nor move the cursor.
QString Visible(const std::string& raw) {
    QString name = Tool_Row_Name(raw);
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control)
            c = QChar(0xFFFD);
    return name;
}

QString Time_Text(const QDateTime& time) {
    return time.toLocalTime().toString(Qt::ISODate);
}

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

std::vector<Tool_Change> Compare_Tool_Tables(const std::vector<std::string>& before,
                                             const std::vector<std::string>& now) {
    // The number is a tool's identity: {"A", "B"} against {"A", "", "C"} gives 1 removed and 2
    // added. A name that moves to a free number is likewise one removal and one addition, and
    // extra empty names at the end change nothing.
    std::vector<Tool_Change> changes;
    const std::size_t count = std::max(before.size(), now.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string old_name = i < before.size() ? before[i] : std::string();
        const std::string new_name = i < now.size() ? now[i] : std::string();
        if (old_name == new_name)
            continue;
        // The names differ here, so at most one of them is empty and the order of the two tests
        // does not matter.
        const Tool_Change_Kind kind = old_name.empty()   ? Tool_Change_Kind::Added
                                      : new_name.empty() ? Tool_Change_Kind::Removed
                                                         : Tool_Change_Kind::Renamed;
        changes.push_back({kind, static_cast<int>(i), old_name, new_name});
    }
    return changes;
}

// Tool 10 named "END MILL" becomes the line "10 END%20MILL". Controller and address are written as
// they are, so they must not contain a line end.
QByteArray Kept_Table_Bytes(const Kept_Tool_Table& table) {
    QByteArray out;
    out += Format_Line;
    out += "\ncontroller " + QByteArray::fromStdString(table.Controller);
    out += "\naddress " + QByteArray::fromStdString(table.Address);
    // This form has whole seconds only, so a time read back has lost its milliseconds.
    out += "\nread " + table.Read_At.toUTC().toString(Qt::ISODate).toLatin1();
    out += "\ntools " + QByteArray::number(static_cast<qsizetype>(table.Names.size())) + '\n';
    // Names are raw bytes: percent-encoded, so that any byte survives a line of text.
    for (std::size_t i = 0; i < table.Names.size(); ++i)
        out += QByteArray::number(static_cast<qulonglong>(i)) + ' ' +
               QByteArray::fromStdString(table.Names[i]).toPercentEncoding() + '\n';
    return out;
}

std::optional<Kept_Tool_Table> Parse_Kept_Table(const QByteArray& bytes) {
    const QList<QByteArray> lines = bytes.split('\n');
    const auto value = [&](qsizetype line, const char* key) -> std::optional<QByteArray> {
        // The space belongs to the prefix: without it the key "1" would also match a line starting
        // with "10".
        const QByteArray prefix = QByteArray(key) + ' ';
        if (line >= lines.size() || !lines[line].startsWith(prefix))
            return std::nullopt;
        return lines[line].mid(prefix.size());
    };
    if (lines.isEmpty() || lines[0] != Format_Line)
        return std::nullopt;
    const auto controller = value(1, "controller");
    const auto address = value(2, "address");
    const auto read = value(3, "read");
    const auto tools = value(4, "tools");
    // The address may be empty as long as its line is there, but without a controller name Compare
    // would have nothing to match.
    if (!controller || controller->isEmpty() || !address || !read || !tools)
        return std::nullopt;
    Kept_Tool_Table table;
    table.Controller = controller->toStdString();
    table.Address = address->toStdString();
    table.Read_At = QDateTime::fromString(QString::fromLatin1(*read), Qt::ISODate);
    bool ok = false;
    // Two tools make eight pieces: five head lines, two names and the empty last one. A file cut
    // short does not add up and is refused.
    const int count = tools->toInt(&ok);
    // Whole file: the count's lines and the empty piece after the last line end.
    if (!table.Read_At.isValid() || !ok || count < 0 || count > 1000 || lines.size() != 5 + count + 1 ||
        !lines.back().isEmpty())
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        // The index serves as the key, so the name lines must run from 0 upward without a gap or a
        // repeat.
        const auto name = value(5 + i, QByteArray::number(i).constData());
        if (!name)
            return std::nullopt;
        table.Names.push_back(QByteArray::fromPercentEncoding(*name).toStdString());
    }
    return table;
}

// For Other_Controller and Compared, Before is used without a test, so whoever fills the
// comparison must set it, as Compare does.
std::vector<QString> Tool_Comparison_Lines(const Tool_Comparison& c) {
    const QString about =
        QStringLiteral("Tool table of %1 at %2").arg(Text(c.Now.Controller), Text(c.Now.Address));
    switch (c.Kind) {
    case Tool_Comparison_Kind::Not_Read:
        return {QStringLiteral("Tool table of %1: not read from this controller since the program started; "
                               "nothing to compare.")
                    .arg(Text(c.Now.Controller))};
    case Tool_Comparison_Kind::First_Read:
        return {about + QStringLiteral(": first read, nothing to compare.")};
    case Tool_Comparison_Kind::Other_Controller:
        return {about + QStringLiteral(": this address was last read from another controller, %1, on %2; "
                                       "nothing to compare.")
                            .arg(Text(c.Before->Controller), Time_Text(c.Before->Read_At))};
    case Tool_Comparison_Kind::Compared:
        break;
    }
    std::vector<QString> lines{
        about + QStringLiteral(", compared with its read of %1:").arg(Time_Text(c.Before->Read_At))};
    if (c.Changes.empty())
        lines.push_back(QStringLiteral("  no changes"));
    for (const Tool_Change& change : c.Changes) {
        switch (change.Kind) {
        case Tool_Change_Kind::Added:
            lines.push_back(
                QStringLiteral("  added    %1  %2").arg(change.Number, 3).arg(Visible(change.New_Name)));
            break;
        case Tool_Change_Kind::Removed:
            lines.push_back(
                QStringLiteral("  removed  %1  %2").arg(change.Number, 3).arg(Visible(change.Old_Name)));
            break;
        case Tool_Change_Kind::Renamed:
            // Both names go in with one call, so a "%3" inside the old name is not taken for a
            // place to fill.
            lines.push_back(QStringLiteral("  renamed  %1  %2 -> %3")
                                .arg(change.Number, 3)
                                .arg(Visible(change.Old_Name), Visible(change.New_Name)));
            break;
        }
    }
    return lines;
}

QString Tool_Table_Memory::Path_For(const std::string& controller) const {
    return QDir(Folder).filePath(QString::fromLatin1(File_Prefix) + Text(controller) +
                                 QString::fromLatin1(File_Suffix));
}

std::optional<Kept_Tool_Table> Tool_Table_Memory::Load(const QString& path) const {
    // A file that is absent, cannot be opened or does not parse gives nothing in each case, so
    // Compare goes on as if no table were kept.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Parse_Kept_Table(file.read(Largest_Kept_File));
}

Tool_Comparison Tool_Table_Memory::Compare(const Kept_Tool_Table& now) const {
    Tool_Comparison result;
    result.Now = now;
    result.Before = Load(Path_For(now.Controller));
    // The name inside the file must match too, so a file copied or renamed by hand is not compared
    // with the wrong controller.
    if (result.Before && result.Before->Controller == now.Controller) {
        result.Kind = Tool_Comparison_Kind::Compared;
        result.Changes = Compare_Tool_Tables(result.Before->Names, now.Names);
        return result;
    }
    // None of this controller: was another one read last at the same address?
    result.Before.reset();
    result.Kind = Tool_Comparison_Kind::First_Read;
    const QStringList kept = QDir(Folder).entryList(
        {QString::fromLatin1(File_Prefix) + QLatin1Char('*') + QString::fromLatin1(File_Suffix)},
        QDir::Files);
    for (const QString& name : kept) {
        const auto other = Load(QDir(Folder).filePath(name));
        if (!other || other->Address != now.Address || other->Controller == now.Controller)
            continue;
        // The latest read at this address wins; with equal times the first one listed stays.
        if (!result.Before || other->Read_At > result.Before->Read_At) {
            result.Before = other;
            result.Kind = Tool_Comparison_Kind::Other_Controller;
        }
    }
    return result;
}

QString Tool_Table_Memory::Keep(const Kept_Tool_Table& now) const {
    // mkpath also succeeds when the folder is already there, so only a real failure ends here.
    if (!QDir().mkpath(Folder))
        return QStringLiteral("cannot create the folder %1").arg(Folder);
    const QString path = Path_For(now.Controller);
    const Whole_File_Result written = Write_Whole_File(path, Kept_Table_Bytes(now));
    return written.Ok() ? QString() : QStringLiteral("%1: %2").arg(path, written.Error);
}

} // namespace talvo
