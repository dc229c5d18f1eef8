/*
 * Turns numbers and raw text from the controller into the strings an operator reads. Each function
 * works from its arguments alone, so threads can call them without a lock. Alarm_Text holds the
 * table of known alarms; Alarm_Caption adds a fallback for the rest, and the job log asks the same
 * table whether a code has words of its own.
 */
#include "monitor/Display_Text.h"

#include "monitor/Controller_Status.h"

namespace talvo {

QString Controller_Text(const std::string& raw) {
    // Without a zero byte find returns npos, and substr then keeps the whole text, as for a slot
    // filled to its last byte.
    const auto end = raw.find('\0');
    const std::string shown = raw.substr(0, end);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

QString Identity_Text(bool is_k5, int32_t serial, const std::string& software, float core_version,
                      const QLocale& locale) {
    // Two decimals like "%.2f", without digit grouping, with the regional decimal separator.
    QString version = QString::number(static_cast<double>(core_version), 'f', 2);
    version.replace(QLatin1Char('.'), locale.decimalPoint());
    // The last two values go in with one arg call: a "%4" inside the controller's software text is
    // then left as text instead of being replaced by the version.
    return QStringLiteral("Serial No: K%1-%2\n%3\nCore Version: %4")
        .arg(is_k5 ? QLatin1Char('5') : QLatin1Char('4'))
        .arg(serial)
        .arg(Controller_Text(software), version);
}

QString Job_Time_Text(int32_t seconds) {
    // 3725 seconds give h = 1 and r = 125, shown as 1:2:5.
    const int32_t h = seconds / 3600;
    const int32_t r = seconds % 3600;
    return QStringLiteral("Job Time: %1:%2:%3").arg(h).arg(r / 60).arg(r % 60);
}

std::optional<QString> Alarm_Text(uint8_t code) {
    switch (code) {
    case 0:
        return QStringLiteral("X MOTOR ALARM");
    case 1:
        return QStringLiteral("Y MOTOR ALARM");
    case 2:
        return QStringLiteral("Z MOTOR ALARM");
    case 3:
        return QStringLiteral("A MOTOR ALARM");
    case 4:
        return QStringLiteral("B MOTOR ALARM");
    case 5:
        return QStringLiteral("SPINDLE ALARM");
    case 7:
        return QStringLiteral("X HARD LIMIT\nALARM");
    case 8:
        return QStringLiteral("Y HARD LIMIT\nALARM");
    case 9:
        return QStringLiteral("Z HARD LIMIT\nALARM");
    case 10:
        return QStringLiteral("A HARD LIMIT\nALARM");
    case 11:
        return QStringLiteral("B HARD LIMIT\nALARM");
    case 12:
        return QStringLiteral("SPINDLE COOLANT\nALARM");
    case 20:
        return QStringLiteral("LUBRICANT LOW\nALARM");
    case 21:
        return QStringLiteral("TORCH HIT\nALARM");
    // The table has gaps, such as 6 and 13 to 19. No_Alarm (255) also lands here, so Alarm_Caption
    // would show it as "ALARM 255".
    default:
        return std::nullopt;
    }
}

QString Alarm_Caption(uint8_t code) {
    return Alarm_Text(code).value_or(QStringLiteral("ALARM %1").arg(code));
}

QString Connecting_Text() {
    return QStringLiteral("Connecting...");
}

QString Machine_State_Text(uint8_t state) {
    return state == Machining ? QStringLiteral("Machining") : QStringLiteral("Machine Stopped");
}

QString Tool_Change_Text() {
    return QStringLiteral("Change Tool");
}

QString Sending_File_Text() {
    return QStringLiteral("Sending File...");
}

QString Getting_Tools_Text() {
    return QStringLiteral("Getting Tools\nData");
}

int32_t Percent_Half_Even(int64_t numerator, int64_t denominator) {
    if (denominator <= 0)
        return 0;
    // Scaling before dividing keeps the fraction for the rounding below; the numerator must stay
    // under about 9.2e16 for the product to fit.
    const int64_t scaled = numerator * 100;
    int64_t q = scaled / denominator;
    const int64_t rest = scaled % denominator;
    // 1 of 8 gives q = 12, rest 4: an exact half, and 12 is even, so it stays 12. 3 of 8 gives q =
    // 37, rest 4, and the odd 37 becomes 38.
    if (rest * 2 > denominator || (rest * 2 == denominator && q % 2 != 0))
        ++q;
    return static_cast<int32_t>(q);
}

} // namespace talvo
