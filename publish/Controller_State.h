#pragma once
// One controller's state as the command-line program and the publishers give it out: the
// window's texts and values, the link's health, and their JSON form (the same object for
// `talvo status --json`, `talvo watch --json` and the MQTT state topic).

#include <cstdint>
#include <optional>
#include <string>

#include <QJsonObject>
#include <QString>

namespace talvo::publish {

enum class Machine_Kind { Connecting, Stopped, Machining, Alarm, Tool_Change };

struct Link_Health_Figures {
    std::optional<double> Round_Trip_Ms; // median of recent status polls
    double Loss_Percent = 0;             // recent status polls left unanswered
    std::optional<double> Seconds_Since_Reply;
};

struct Controller_State {
    std::string Address;
    bool Online = false;     // the connected view is shown
    bool Identified = false; // an identity reply has been decoded
    bool Is_K5_Model = false;
    int32_t Serial_Number = 0;
    QString Software;
    float Core_Version = 0;
    Machine_Kind Kind = Machine_Kind::Connecting;
    QString State_Text; // the machine status caption, exactly as the window shows it
    uint8_t Alarm_Code = 255;
    bool Tool_Change_Pending = false;
    int32_t Progress = 0;
    QString Running_File; // while machining
    int32_t Job_Time = 0;
    int32_t Jobs = 0;
    Link_Health_Figures Link;
};

// "K4-1234" / "K5-7000".
QString Controller_Name(bool is_k5, int32_t serial);
// The controller's name once identified, else its address.
QString Display_Name(const Controller_State& state);
// "connecting", "stopped", "machining", "alarm", "tool_change".
QString Kind_Name(Machine_Kind kind);
// Whether anything but the link's health figures differs.
bool Same_State(const Controller_State& a, const Controller_State& b);
// The JSON object; time is the moment it describes (UTC, ISO 8601).
QJsonObject State_Json(const Controller_State& state, const QString& time);
// The same object on one line.
QByteArray State_Json_Line(const Controller_State& state, const QString& time);
// Now, UTC, ISO 8601 with milliseconds.
QString Utc_Now_Text();

} // namespace talvo::publish
