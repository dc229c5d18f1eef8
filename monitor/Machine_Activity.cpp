/*
 * Translates machine activities to words and colours and back through one table indexed by the
 * enum's value, so table and enum must keep the same order.
 */
#include "monitor/Machine_Activity.h"

namespace talvo {

namespace {

struct Words {
    const char* Live;
    // Differs from Live only for the last entry, so the two parsers accept different words for it.
    const char* Log;
    uint32_t Colour;
};

// In the enum's order.
constexpr std::array<Words, All_Activities.size()> Table{{
    {"machining", "machining", palette::Machining},
    {"stopped", "stopped", palette::Stopped},
    {"alarm", "alarm", palette::Alarm},
    {"tool_change", "tool_change", palette::Tool_Change},
    {"connecting", "offline", palette::Offline},
}};

} // namespace

QString Activity_Name(Machine_Activity a) {
    return QString::fromLatin1(Table[Index(a)].Live);
}

QString Activity_Log_Name(Machine_Activity a) {
    return QString::fromLatin1(Table[Index(a)].Log);
}

std::optional<Machine_Activity> Parse_Activity_Name(QStringView text) {
    for (const Machine_Activity a : All_Activities)
        if (text == QLatin1StringView(Table[Index(a)].Live))
            return a;
    return std::nullopt;
}

std::optional<Machine_Activity> Parse_Activity_Log_Name(QByteArrayView text) {
    for (const Machine_Activity a : All_Activities)
        if (text == QByteArrayView(Table[Index(a)].Log))
            return a;
    return std::nullopt;
}

uint32_t Activity_Colour(Machine_Activity a) {
    return Table[Index(a)].Colour;
}

QString Colour_Hex(uint32_t rgb) {
    // Bits above the lowest 24 are dropped and short values padded with zeros: 0x00000A gives
    // "#00000A".
    return QStringLiteral("#%1").arg(rgb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

} // namespace talvo
