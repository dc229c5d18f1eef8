#pragma once
// What a machine is doing, as every reader names and colours it: the state JSON, MQTT, the logs,
// the report, the dashboard, the metrics, the terminal and the tray. The window draws its own
// captions and colours (ui/Shell.h, ui/Main_Drawing.cpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace talvo {

// The order is the report's column order. GCC's -Wshadow takes a scoped enumerator for a second
// declaration of the status record's Machining (monitor/Controller_Status.h), which it cannot be.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#endif
enum class Machine_Activity : uint8_t { Machining, Stopped, Alarm, Tool_Change, Offline };
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
inline constexpr std::array<Machine_Activity, 5> All_Activities{
    Machine_Activity::Machining, Machine_Activity::Stopped, Machine_Activity::Alarm,
    Machine_Activity::Tool_Change, Machine_Activity::Offline};

constexpr std::size_t Index(Machine_Activity a) {
    return static_cast<std::size_t>(a);
}

// The live word (state JSON, MQTT, metrics): "machining", "stopped", "alarm", "tool_change", and
// "connecting" while offline, as the program is trying to reach the controller.
QString Activity_Name(Machine_Activity a);
// The state log's word, in hindsight: "offline" for the time nobody could see the machine.
// An alarm's row adds its code ("alarm 5").
QString Activity_Log_Name(Machine_Activity a);
// The words back; nothing for any other text.
std::optional<Machine_Activity> Parse_Activity_Name(QStringView text);
std::optional<Machine_Activity> Parse_Activity_Log_Name(QByteArrayView text);

// The readers' colours, 0xRRGGBB: the window's green, neutral and red, one amber for a tool
// change and a grey while offline.
namespace palette {
inline constexpr uint32_t Machining = 0x64E168;
inline constexpr uint32_t Stopped = 0xDBC2C2;
inline constexpr uint32_t Alarm = 0xF43D42;
inline constexpr uint32_t Tool_Change = 0xF5A623;
inline constexpr uint32_t Offline = 0x9E9E9E;
} // namespace palette

uint32_t Activity_Colour(Machine_Activity a);
// "#F5A623".
QString Colour_Hex(uint32_t rgb);

} // namespace talvo
