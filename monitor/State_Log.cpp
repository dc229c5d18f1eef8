#include "monitor/State_Log.h"

namespace talvo {

namespace {

QDateTime Whole_Second(const QDateTime& time) {
    QDateTime out = time;
    const QTime t = time.time();
    out.setTime(QTime(t.hour(), t.minute(), t.second()));
    return out;
}

} // namespace

QString State_Log_Header() {
    return Csv_Row({QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Machine"),
                    QStringLiteral("Controller"), QStringLiteral("State"), QStringLiteral("Seconds"),
                    QStringLiteral("Program")});
}

QString State_Log_Row(const State_Interval& interval, const QString& machine_name) {
    return Csv_Row({Iso_Local_Time(interval.Start), Iso_Local_Time(interval.End), machine_name,
                    interval.Controller, interval.State, QString::number(interval.Seconds()),
                    interval.Program});
}

QString State_Log_Failure_Message() {
    return QStringLiteral("Unable to write the state log\nTALVO_States.csv");
}

std::optional<State_Interval> State_Intervals::Observe(const State_Observation& now) {
    const QDateTime at = Whole_Second(now.Time);
    if (!now.Online || now.Controller.isEmpty()) {
        // Silent after having been seen: the controller is offline from here on.
        if (!Open || Open->State == QLatin1String("offline"))
            return std::nullopt;
        const QString controller = Open->Controller;
        auto ended = Close(at);
        Open = State_Interval{at, at, controller, QStringLiteral("offline"), QString()};
        return ended;
    }
    const QString program = now.State == QLatin1String("machining") ? now.Program : QString();
    if (Open && Open->Controller == now.Controller && Open->State == now.State && Open->Program == program)
        return std::nullopt;
    auto ended = Close(at);
    Open = State_Interval{at, at, now.Controller, now.State, program};
    return ended;
}

std::optional<State_Interval> State_Intervals::Stop(const QDateTime& at) {
    auto ended = Close(Whole_Second(at));
    Open.reset();
    return ended;
}

std::optional<State_Interval> State_Intervals::Close(const QDateTime& at) {
    if (!Open)
        return std::nullopt;
    State_Interval ended = *Open;
    // A clock stepped back must not give a negative interval.
    ended.End = at < ended.Start ? ended.Start : at;
    Open.reset();
    return ended;
}

State_Log_Writer::State_Log_Writer(QString path, std::function<QString()> machine_name,
                                   std::function<void(const QString&)> on_failure, QString header,
                                   std::function<QString(const QString&)> extend_row)
    : Log(std::move(path), header.isEmpty() ? State_Log_Header() : std::move(header)),
      Machine_Name(std::move(machine_name)), On_Failure(std::move(on_failure)),
      Extend_Row(std::move(extend_row)) {}

bool State_Log_Writer::Write(const State_Interval& interval) {
    QString row = State_Log_Row(interval, Machine_Name ? Machine_Name() : QString());
    if (Extend_Row)
        row = Extend_Row(row);
    if (Log.Append(row))
        return true;
    if (!Failure_Reported && On_Failure) {
        Failure_Reported = true;
        On_Failure(Log.Error());
    }
    return false;
}

} // namespace talvo
