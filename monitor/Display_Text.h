#pragma once
// Texts the main window shows, built from controller values. Pure functions.

#include <cstdint>
#include <optional>
#include <string>

#include <QLocale>
#include <QString>

namespace talvo {

// Controller text slots to display text: raw UTF-8 up to the first zero byte (slots are padded).
QString Controller_Text(const std::string& raw);

// "Serial No: K5-7000\n<software>\nCore Version: 3.10", decimal separator from the locale.
QString Identity_Text(bool is_k5, int32_t serial, const std::string& software, float core_version,
                      const QLocale& locale);

// "Job Time: H:M:S" without leading zeros.
QString Job_Time_Text(int32_t seconds);

// The text of an alarm code with a text of its own; nothing for other codes.
std::optional<QString> Alarm_Text(uint8_t code);
// The alarm's caption: its text, or "ALARM <code>" for a code without one.
QString Alarm_Caption(uint8_t code);

// The machine-status captions, shared by the logic that draws them and the state it reports.
QString Connecting_Text();                 // "Connecting..."
QString Machine_State_Text(uint8_t state); // "Machining" or "Machine Stopped"
QString Tool_Change_Text();                // "Change Tool"
QString Sending_File_Text();               // "Sending File..."
QString Getting_Tools_Text();              // "Getting Tools\nData"

// numerator / denominator × 100 rounded to the nearest integer, halves to the even neighbour.
int32_t Percent_Half_Even(int64_t numerator, int64_t denominator);

} // namespace talvo
