/*
 * Turns a controller's state and its job events into JSON, and into the observation the state log
 * takes. The functions keep nothing between calls: the caller passes in the time and the machine
 * name, and only Utc_Now_Text reads the clock. State_Json builds the object and State_Json_Line
 * serialises that same object, so a field added to the first appears in both. Values that are not
 * known are mostly written as null, so a reader can tell them from a real zero.
 */
#include "controller/State_Json.h"

#include <cmath>

#include <QDateTime>
#include <QJsonDocument>

#include "monitor/Display_Text.h"

namespace talvo {

namespace {

// Rounded to places decimals, so that the shortest form of the number carries no binary noise.
double Rounded(double value, int places) {
    // Scales up, rounds half away from zero and scales back. A float 1.2 widened to double is
    // about 1.20000005; with 2 places it becomes 120.000005, then 120, then 1.2.
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

} // namespace

QString Display_Name(const Controller_State& state) {
    return state.Identified ? Controller_Name(state.Is_K5_Model, state.Serial_Number)
                            : QString::fromStdString(state.Address);
}

State_Observation State_Observation_Of(const Controller_State& s, const QDateTime& at) {
    State_Observation o;
    o.Time = at;
    // All three must hold: a controller that is linked but not yet identified counts as not online
    // here, and its name is then left unset.
    o.Online = s.Online && s.Kind != Machine_Activity::Offline && s.Identified;
    if (o.Online)
        o.Controller = Controller_Name(s.Is_K5_Model, s.Serial_Number);
    // The code is part of the text, so alarm 2 followed by alarm 5 gives two different states,
    // "alarm 2" and "alarm 5".
    o.State = s.Kind == Machine_Activity::Alarm ? QStringLiteral("alarm %1").arg(s.Alarm_Code)
                                                : Activity_Log_Name(s.Kind);
    o.Program = s.Running_File;
    return o;
}

QJsonObject State_Json(const Controller_State& s, const QString& time, const QString& machine) {
    QJsonObject o;
    o.insert(QStringLiteral("time"), time);
    o.insert(QStringLiteral("address"), QString::fromStdString(s.Address));
    if (!machine.isEmpty())
        o.insert(QStringLiteral("machine"), machine);
    o.insert(QStringLiteral("online"), s.Online);
    // Before identification the model, serial number, software and core version are left out
    // altogether, while "controller" is present as null.
    if (s.Identified) {
        o.insert(QStringLiteral("controller"), Controller_Name(s.Is_K5_Model, s.Serial_Number));
        o.insert(QStringLiteral("model"), s.Is_K5_Model ? QStringLiteral("K5") : QStringLiteral("K4"));
        o.insert(QStringLiteral("serial_number"), s.Serial_Number);
        o.insert(QStringLiteral("software"), s.Software);
        o.insert(QStringLiteral("core_version"), Rounded(static_cast<double>(s.Core_Version), 2));
    } else {
        o.insert(QStringLiteral("controller"), QJsonValue::Null);
    }
    o.insert(QStringLiteral("state"), Activity_Name(s.Kind));
    o.insert(QStringLiteral("state_text"), s.State_Text);
    // Taken from the activity, not from s.Online, which is written separately above. It decides
    // whether the alarm code, tool change and progress below count as current.
    const bool connected = s.Kind != Machine_Activity::Offline;
    // Null both while offline and for code 255; any other code, 0 included, is written as a
    // number.
    o.insert(QStringLiteral("alarm_code"),
             connected && s.Alarm_Code != 255 ? QJsonValue(s.Alarm_Code) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("tool_change"), connected && s.Tool_Change_Pending);
    o.insert(QStringLiteral("progress"), connected ? QJsonValue(s.Progress) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("running_file"),
             s.Running_File.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s.Running_File));
    o.insert(QStringLiteral("job_time"), s.Job_Time);
    // Drops the first ten characters of the display text, so this depends on that text's prefix
    // keeping its width; a text of ten characters or fewer would give an empty string.
    o.insert(QStringLiteral("job_time_text"), Job_Time_Text(s.Job_Time).mid(10));
    o.insert(QStringLiteral("jobs"), s.Jobs);
    QJsonObject link;
    // The test is for presence, not for value, so a measured 0 is written as 0 and only a missing
    // measurement becomes null.
    link.insert(QStringLiteral("round_trip_ms"), s.Link.Round_Trip_Ms
                                                     ? QJsonValue(Rounded(*s.Link.Round_Trip_Ms, 3))
                                                     : QJsonValue(QJsonValue::Null));
    link.insert(QStringLiteral("loss_percent"), s.Link.Loss_Percent
                                                    ? QJsonValue(Rounded(*s.Link.Loss_Percent, 1))
                                                    : QJsonValue(QJsonValue::Null));
    link.insert(QStringLiteral("seconds_since_reply"),
                s.Link.Seconds_Since_Reply ? QJsonValue(Rounded(*s.Link.Seconds_Since_Reply, 1))
                                           : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("link"), link);
    return o;
}

QByteArray State_Json_Line(const Controller_State& state, const QString& time, const QString& machine) {
    // The compact form has no line break at its end; a caller writing one object per line adds it.
    // QJsonObject keeps its keys sorted, so the order of the inserts does not show.
    return QJsonDocument(State_Json(state, time, machine)).toJson(QJsonDocument::Compact);
}

std::optional<QJsonObject> Job_Json(const Machine_Event& event, const std::string& address,
                                    const QString& machine) {
    const bool finished = event.Kind == Event_Kind::Job_Finished;
    if (!finished && event.Kind != Event_Kind::Job_Count_Reset && event.Kind != Event_Kind::Job_Count_Set)
        return std::nullopt;
    QJsonObject o;
    // A counter event is a moment, not a span, so its start and end are the same time.
    const QDateTime start = finished ? event.Job_Start : event.Time;
    // A job that started and ended between two statuses has no known start.
    o.insert(QStringLiteral("start"),
             start.isValid() ? QJsonValue(Iso_Local_Time(start)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("end"), Iso_Local_Time(event.Time));
    o.insert(QStringLiteral("controller"), event.Controller);
    o.insert(QStringLiteral("address"), QString::fromStdString(address));
    if (!machine.isEmpty())
        o.insert(QStringLiteral("machine"), machine);
    // A counter event has no program, even if the event carries a file name.
    o.insert(QStringLiteral("program"), finished && !event.File_Name.isEmpty()
                                            ? QJsonValue(event.File_Name)
                                            : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("job_time"),
             finished && event.Job_Time_Known ? QJsonValue(event.Job_Time) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("result"), finished ? Job_Result_Text(event) : Counter_Result_Text(event.Kind));
    o.insert(QStringLiteral("jobs_after"), event.Job_Count);
    return o;
}

QString Utc_Now_Text() {
    // Being a UTC time, the text ends in "Z".
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace talvo
