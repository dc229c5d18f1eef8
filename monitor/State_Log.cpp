/*
 * Cuts a stream of observations into intervals of unchanged state and formats them as CSV rows.
 * State_Intervals holds at most one open interval: Observe closes it when the controller, state or
 * program differs and opens the next, Stop ends it, and Current copies it while it runs on.
 * State_Log_Writer turns each interval it is given into a row and appends it to its file.
 */
#include "monitor/State_Log.h"

#include "monitor/Machine_Activity.h"

namespace talvo {

namespace {

// 2026-03-05T14:07:09.250+01:00: the state log keeps the milliseconds, so that short states keep
// their length and the rows still add up exactly.
QString Iso_Local_Time_Ms(const QDateTime& time) {
    QString text = Iso_Local_Time(time);
    // Index 19 is just after the seconds and before the offset. QString::insert past the end pads
    // with spaces, so an empty time has to skip this.
    if (!text.isEmpty())
        text.insert(19, QStringLiteral(".%1").arg(time.time().msec(), 3, 10, QLatin1Char('0')));
    return text;
}

} // namespace

QString State_Log_Header() {
    return Csv_Header(State_Log_Columns);
}

QString State_Log_Row(const State_Interval& interval, const QString& machine_name) {
    // Integer seconds and a three-digit remainder keep the figure exact: 61005 ms gives 61.005.
    // This needs an End not before Start, which Close and Current ensure.
    const qint64 ms = interval.Start.msecsTo(interval.End);
    return Csv_Row({Iso_Local_Time_Ms(interval.Start), Iso_Local_Time_Ms(interval.End), machine_name,
                    interval.Controller, interval.State,
                    QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0')),
                    interval.Program});
}

QString State_Log_Failure_Message() {
    return QStringLiteral("Unable to write the state log\nTALVO_States.csv");
}

bool State_Intervals::Changes(const State_Observation& now) const {
    // With nothing open this is false, so silence before the first online observation opens no
    // interval, and continued silence does not split an offline one.
    if (!now.Online || now.Controller.isEmpty())
        return Open && Open->State != Activity_Log_Name(Machine_Activity::Offline);
    // The program counts only while machining: another file named while stopped does not split the
    // interval.
    const QString program =
        now.State == Activity_Log_Name(Machine_Activity::Machining) ? now.Program : QString();
    return !(Open && Open->Controller == now.Controller && Open->State == now.State &&
             Open->Program == program);
}

std::optional<State_Interval> State_Intervals::Observe(const State_Observation& now) {
    // This also guards the dereference of Open below: an offline observation gets past it only
    // when an interval is open.
    if (!Changes(now))
        return std::nullopt;
    const QDateTime& at = now.Time;
    if (!now.Online || now.Controller.isEmpty()) {
        // Silent after having been seen: the controller is offline from here on.
        const QString controller = Open->Controller;
        auto ended = Close(at);
        Open = State_Interval{at, at, controller, Activity_Log_Name(Machine_Activity::Offline), QString()};
        return ended;
    }
    const QString program =
        now.State == Activity_Log_Name(Machine_Activity::Machining) ? now.Program : QString();
    // Nothing is open at the first online observation, so the result is then nullopt although an
    // interval has just begun.
    auto ended = Close(at);
    Open = State_Interval{at, at, now.Controller, now.State, program};
    return ended;
}

std::optional<State_Interval> State_Intervals::Stop(const QDateTime& at) {
    auto ended = Close(at);
    Open.reset();
    return ended;
}

std::optional<State_Interval> State_Intervals::Current(const QDateTime& at) const {
    if (!Open)
        return std::nullopt;
    State_Interval now = *Open;
    now.End = at < now.Start ? now.Start : at;
    return now;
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
                                   std::function<void(const QString&)> on_failure, bool with_address)
    : Log(std::move(path), with_address
                               ? Csv_Row_With_Field(State_Log_Header(), QString::fromLatin1(Address_Column))
                               : State_Log_Header()),
      Machine_Name(std::move(machine_name)), On_Failure(std::move(on_failure)), With_Address(with_address) {}

bool State_Log_Writer::Write(const State_Interval& interval, const QString& address,
                             const QString& machine_name) {
    // The name given for this row wins, then the writer's own callback if one is set, else the
    // field is empty.
    QString row = State_Log_Row(interval, !machine_name.isEmpty() ? machine_name
                                          : Machine_Name          ? Machine_Name()
                                                                  : QString());
    if (With_Address)
        row = Csv_Row_With_Field(row, address);
    return Append_Said_Once(Log, row, Failure_Reported, On_Failure, On_Recovery);
}

bool State_Log_Writer::Write_Open(State_Interval interval, const QString& address,
                                  const QString& machine_name) {
    // The interval is a copy, so the suffix does not reach the caller's: "machining" is written as
    // "machining (open)".
    interval.State += QStringLiteral(" (open)");
    return Write(interval, address, machine_name);
}

} // namespace talvo
