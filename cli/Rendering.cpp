/*
 * Turns controller states and transfer progress into text for a terminal. Names read from a
 * machine or a file can hold control characters, so Terminal_Safe swaps these for visible signs
 * before they reach a line. Widths are counted in terminal columns, not characters, so that
 * Watch_Table can cut each Watch_Line before it wraps. Watch_Table redraws in place: the caller
 * passes the Lines of one table as lines_before of the next, and a wrapped line would make that
 * count wrong.
 */
#include "cli/Rendering.h"

#include <algorithm>
#include <cmath>

#include "monitor/Display_Text.h"

namespace talvo::cli {

namespace {

// Rounds before splitting, so 59.6 seconds is 1:00 and not 0:60. Hours stay in minutes: 3600 gives
// 60:00.
QString Minutes_Seconds(double seconds) {
    const auto whole = static_cast<int64_t>(std::llround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString One_Line(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

namespace {

// Unicode's direction marks, embeddings, overrides and isolates. Printed raw, they can reorder the
// text around them on the screen.
bool Direction_Control(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

// Ranges of East Asian and emoji characters that fill two columns. U+303F lies inside one of them
// but is narrow.
bool Wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Marks are tested before Wide because some, such as U+302A, lie in its ranges yet take no column
// of their own.
int Width_Of(char32_t c) {
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || c == 0x200B)
        return 0;
    return Wide(c) ? 2 : 1;
}

} // namespace

QString Terminal_Safe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        // U+2400 starts the control pictures in the order of the codes, so escape, 0x1B, becomes
        // U+241B. A line feed is replaced too.
        if (c < 0x20)
            out += QChar(static_cast<char16_t>(0x2400 + c));
        else if (c == 0x7F)
            out += QChar(u'\u2421');
        else if ((c >= 0x80 && c <= 0x9F) || Direction_Control(c))
            out += QChar(QChar::ReplacementCharacter);
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QByteArray Json_Terminal_Safe(const QByteArray& json) {
    // Nearly every line is plain ASCII, with nothing to escape: it goes out as it is.
    if (std::all_of(json.begin(), json.end(), [](char b) { return static_cast<unsigned char>(b) < 0x7F; }))
        return json;
    QByteArray out;
    out.reserve(json.size());
    for (const char32_t c : QString::fromUtf8(json).toUcs4()) {
        if (c == 0x7F || (c >= 0x80 && c <= 0x9F) || Direction_Control(c))
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toLatin1();
        else
            out += QString::fromUcs4(&c, 1).toUtf8();
    }
    return out;
}

int Display_Width(const QString& text) {
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += Width_Of(c);
    return width;
}

// A wide character that would cross the limit is left out whole, so the result can be a column
// short. Marks after the last character that fits are kept, since they add no width.
QString Cut_To_Width(const QString& text, int columns) {
    QString out;
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        width += Width_Of(c);
        if (width > columns)
            break;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString Status_Text(const Controller_State& s, const QLocale& locale) {
    QStringList lines;
    lines << Identity_Text(s.Is_K5_Model, s.Serial_Number, Terminal_Safe(s.Software).toStdString(),
                           s.Core_Version, locale);
    lines << One_Line(s.State_Text);
    lines << QStringLiteral("Progress: %1%").arg(s.Progress);
    if (!s.Running_File.isEmpty())
        lines << QStringLiteral("Running file: ") + Terminal_Safe(s.Running_File);
    lines << Job_Time_Text(s.Job_Time);
    lines << QStringLiteral("Jobs: %1").arg(s.Jobs);
    lines << Link_Health_Text(s.Link);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString Watch_Line(const Controller_State& s) {
    // One_Line has to run before Terminal_Safe, which would turn the line feed into a picture and
    // leave no space between the words. The widths are minimums that align the columns; cutting is
    // left to Watch_Table.
    QString line = QStringLiteral("%1  %2  %3")
                       .arg(Display_Name(s), -8)
                       .arg(QString::fromStdString(s.Address), -15)
                       .arg(Terminal_Safe(One_Line(s.State_Text)), -22);
    if (s.Kind != Machine_Activity::Offline) {
        line += QStringLiteral("  %1%").arg(s.Progress, 3);
        line += QStringLiteral("  ") + Job_Time_Text(s.Job_Time);
        line += QStringLiteral("  Jobs: %1").arg(s.Jobs);
        if (!s.Running_File.isEmpty())
            line += QStringLiteral("  ") + Terminal_Safe(s.Running_File);
    }
    line += QStringLiteral("  [") + Link_Health_Text(s.Link) + QLatin1Char(']');
    return line;
}

// Splits 0xRRGGBB into a 24-bit foreground colour: 0x33CC66 gives 51;204;102. The colour lasts
// until a reset, which Watch_Table adds to each line.
QByteArray Kind_Colour(Machine_Activity kind) {
    const uint32_t rgb = Activity_Colour(kind);
    return "\x1b[38;2;" + QByteArray::number((rgb >> 16) & 0xFF) + ';' +
           QByteArray::number((rgb >> 8) & 0xFF) + ';' + QByteArray::number(rgb & 0xFF) + 'm';
}

Drawn_Table Watch_Table(const std::vector<Controller_State>& states, int lines_before, Table_Size size,
                        bool resized) {
    Drawn_Table table;
    if (resized)
        table.Text += "\x1b[H\x1b[2J"; // lines drawn at the old width may have wrapped: start afresh
    else if (lines_before > 0)
        table.Text += "\x1b[" + QByteArray::number(lines_before) + "A";
    // The last row stays free: a line feed there would scroll the table away.
    const std::size_t room = size.Rows > 1 ? static_cast<std::size_t>(size.Rows - 1) : states.size();
    // When not all fit, one row is given up for the "more" line: 24 rows leave room for 23, so 30
    // states show 22 and "(8 more not shown)". With Rows at 1 or less there is no limit.
    const std::size_t shown = states.size() <= room ? states.size() : (room > 0 ? room - 1 : 0);
    // Short of the last column, where a terminal would wrap.
    auto fit = [&](const QString& line) {
        return size.Columns > 1 ? Cut_To_Width(line, size.Columns - 1) : line;
    };
    auto add = [&](const QByteArray& colour, const QString& line) {
        // The line is cut before the colour is added, so the escape codes are neither counted nor
        // cut. "\x1b[K" clears what a longer earlier line left behind.
        table.Text += '\r' + colour + fit(line).toUtf8() + "\x1b[0m\x1b[K\n";
        ++table.Lines;
    };
    for (std::size_t i = 0; i < shown; ++i)
        add(Kind_Colour(states[i].Kind), Watch_Line(states[i]));
    if (shown < states.size() && room > 0)
        add({}, QStringLiteral("(%1 more not shown)").arg(states.size() - shown));
    // Clears the rows below, left over when the last table had more lines.
    table.Text += "\x1b[J";
    return table;
}

// The bytes are worked out from the percentage, and the rate is the average since the start.
// 1048576 bytes at 50 % after 8 seconds give 64.0 KB/s and 0:08 left. At 0 % or 0 seconds only the
// percentage is shown, which also avoids dividing by zero.
QString Progress_Text(const Transfer_Progress& p) {
    const double bytes = static_cast<double>(p.File_Size) * p.Percent / 100.0;
    QString text = QStringLiteral("%1 %").arg(p.Percent, 3);
    if (p.Seconds > 0 && bytes > 0) {
        const double rate = bytes / p.Seconds;
        text += QStringLiteral("   %1 KB/s").arg(rate / 1024.0, 0, 'f', 1);
        const double left = (static_cast<double>(p.File_Size) - bytes) / rate;
        text += QStringLiteral("   %1 left").arg(Minutes_Seconds(left));
    }
    return text;
}

} // namespace talvo::cli
