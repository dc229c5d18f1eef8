#pragma once
// One controller's state as the command-line program and the publishers give it out: the
// window's texts and values, the link's health, and their JSON form (the same object for
// `talvo status --json`, `talvo watch --json` and the MQTT state topic).

#include <cstdint>
#include <optional>
#include <string>

#include <QJsonObject>
#include <QString>

#include "monitor/Job_Log.h"
#include "monitor/Link_Health.h"
#include "monitor/Machine_Events.h"
#include "monitor/State_Log.h"

namespace talvo::publish {

enum class Machine_Kind { Connecting, Stopped, Machining, Alarm, Tool_Change };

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

// The controller's name once identified, else its address.
QString Display_Name(const Controller_State& state);
// "connecting", "stopped", "machining", "alarm", "tool_change".
QString Kind_Name(Machine_Kind kind);
// What the state log sees of a state at a moment.
State_Observation State_Observation_Of(const Controller_State& state, const QDateTime& at);
// Whether anything but the link's health figures differs.
bool Same_State(const Controller_State& a, const Controller_State& b);
// The JSON object; time is the moment it describes (UTC, ISO 8601).
QJsonObject State_Json(const Controller_State& state, const QString& time);
// The same object on one line.
QByteArray State_Json_Line(const Controller_State& state, const QString& time);
// A finished job (or a job-counter reset) as JSON: the job log's columns, the address and
// the machine name; nothing for other events.
std::optional<QJsonObject> Job_Json(const Machine_Event& event, const std::string& address);
// Now, UTC, ISO 8601 with milliseconds.
QString Utc_Now_Text();

} // namespace talvo::publish
