#include "cli/Rendering.h"

#include <cmath>

#include "monitor/Display_Text.h"

namespace talvo::cli {

namespace {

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

QString Status_Text(const publish::Controller_State& s, const QLocale& locale) {
    QStringList lines;
    lines << Identity_Text(s.Is_K5_Model, s.Serial_Number, s.Software.toStdString(), s.Core_Version, locale);
    lines << s.State_Text;
    lines << QStringLiteral("Progress: %1%").arg(s.Progress);
    if (!s.Running_File.isEmpty())
        lines << QStringLiteral("Running file: ") + s.Running_File;
    lines << Job_Time_Text(s.Job_Time);
    lines << QStringLiteral("Jobs: %1").arg(s.Jobs);
    lines << Link_Health_Text(s.Link);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString Watch_Line(const publish::Controller_State& s) {
    QString line = QStringLiteral("%1  %2  %3")
                       .arg(publish::Display_Name(s), -8)
                       .arg(QString::fromStdString(s.Address), -15)
                       .arg(One_Line(s.State_Text), -22);
    if (s.Kind != publish::Machine_Kind::Connecting) {
        line += QStringLiteral("  %1%").arg(s.Progress, 3);
        line += QStringLiteral("  ") + Job_Time_Text(s.Job_Time);
        line += QStringLiteral("  Jobs: %1").arg(s.Jobs);
        if (!s.Running_File.isEmpty())
            line += QStringLiteral("  ") + s.Running_File;
    }
    line += QStringLiteral("  [") + Link_Health_Text(s.Link) + QLatin1Char(']');
    return line;
}

QByteArray Kind_Colour(publish::Machine_Kind kind) {
    switch (kind) {
    case publish::Machine_Kind::Machining:
        return QByteArrayLiteral("\x1b[38;2;100;225;104m"); // #64E168
    case publish::Machine_Kind::Alarm:
        return QByteArrayLiteral("\x1b[38;2;244;61;66m"); // #F43D42
    case publish::Machine_Kind::Tool_Change:
        return QByteArrayLiteral("\x1b[38;2;255;191;0m");
    case publish::Machine_Kind::Stopped:
        return QByteArrayLiteral("\x1b[38;2;219;194;194m"); // #DBC2C2
    case publish::Machine_Kind::Connecting:
        return QByteArrayLiteral("\x1b[38;2;128;128;128m");
    }
    return {};
}

QByteArray Watch_Table(const std::vector<publish::Controller_State>& states, int lines_before) {
    QByteArray out;
    if (lines_before > 0)
        out += "\x1b[" + QByteArray::number(lines_before) + "A";
    for (const auto& s : states) {
        out += '\r';
        out += Kind_Colour(s.Kind);
        out += Watch_Line(s).toUtf8();
        out += "\x1b[0m\x1b[K\n";
    }
    return out;
}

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
