#pragma once
// The JSON form of a controller's state (the same object for `talvo status --json`,
// `talvo watch --json` and the MQTT state topic), and of a finished job.

#include <cstdint>
#include <optional>
#include <string>

#include <QJsonObject>
#include <QString>

#include "controller/Controller_State.h"
#include "monitor/Job_Log.h"
#include "monitor/Link_Health.h"
#include "monitor/Machine_Events.h"
#include "monitor/State_Log.h"

namespace talvo {

// The controller's name once identified, else its address.
QString Display_Name(const Controller_State& state);
// What the state log sees of a state at a moment.
State_Observation State_Observation_Of(const Controller_State& state, const QDateTime& at);
// The JSON object; time is the moment it describes (UTC, ISO 8601). A machine name given by the
// user is the object's "machine"; without one the object has no such field.
QJsonObject State_Json(const Controller_State& state, const QString& time, const QString& machine = {});
// The same object on one line.
QByteArray State_Json_Line(const Controller_State& state, const QString& time, const QString& machine = {});
// A finished job (or a job-counter reset) as JSON: the job log's columns, the address and
// the machine name; nothing for other events.
std::optional<QJsonObject> Job_Json(const Machine_Event& event, const std::string& address,
                                    const QString& machine = {});
// Now, UTC, ISO 8601 with milliseconds.
QString Utc_Now_Text();

} // namespace talvo
