// The dashboard's timelines: each controller's finished state intervals of the last 24 h, the one
// not finished yet, and today's utilisation from them.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "web/Dashboard_Model.h"

namespace talvo::web {

namespace {

QString Iso_Ms(qint64 ms) {
    return Dashboard_Model::Utc_Text(ms);
}

// Writes from the right, so 7 in two digits becomes "07", then moves the caller's pointer past
// them. The value must not be negative, as its remainders would give characters below '0'.
void Put_Digits(char*& at, long long value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        at[i] = static_cast<char>('0' + value % 10);
    at += digits;
}

// The states the timeline draws ("alarm 5" is an alarm); empty for anything else, so that no
// other text from a publisher reaches the page.
QString Timeline_State(const QString& state) {
    // The space is part of the test: "alarm 5" becomes "alarm", while a word that merely begins
    // with those letters is not accepted here.
    const QString alarm = Activity_Log_Name(Machine_Activity::Alarm);
    if (state.startsWith(alarm + QLatin1Char(' ')))
        return alarm;
    for (const Machine_Activity a : All_Activities)
        if (state == Activity_Log_Name(a))
            return state;
    return {};
}

qint64 Overlap(qint64 start, qint64 end, qint64 from, qint64 to) {
    return std::max<qint64>(0, std::min(end, to) - std::max(start, from));
}

} // namespace

QString Dashboard_Model::Utc_Text(qint64 ms_since_epoch) {
    using namespace std::chrono;
    const sys_time<milliseconds> t{milliseconds(ms_since_epoch)};
    // Rounding down, not towards zero, keeps in_day from being negative for times before 1970: -1
    // ms is 23:59:59.999 of 1969-12-31.
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const int year = static_cast<int>(date.year());
    // The buffer below has exactly four places for the year, so a longer or negative one is left
    // to Qt.
    if (year < 1000 || year > 9999)
        return QDateTime::fromMSecsSinceEpoch(ms_since_epoch, QTimeZone::utc())
            .toUTC()
            .toString(Qt::ISODateWithMs);
    const long long in_day = (t - day).count();
    // 24 characters are the whole text without a terminating zero, hence the explicit size when
    // the string is made.
    char text[24];
    char* at = text;
    Put_Digits(at, year, 4);
    *at++ = '-';
    Put_Digits(at, static_cast<unsigned>(date.month()), 2);
    *at++ = '-';
    Put_Digits(at, static_cast<unsigned>(date.day()), 2);
    *at++ = 'T';
    // For 16:31:50.841 in_day is 59510841: divided by 3600000 it gives 16, by 60000 it gives 991,
    // of which 31 remain after whole hours, and by 1000 it gives 59510, of which 50 remain after
    // whole minutes.
    Put_Digits(at, in_day / 3600000, 2);
    *at++ = ':';
    Put_Digits(at, in_day / 60000 % 60, 2);
    *at++ = ':';
    Put_Digits(at, in_day / 1000 % 60, 2);
    *at++ = '.';
    Put_Digits(at, in_day % 1000, 3);
    *at = 'Z';
    return QString::fromLatin1(text, sizeof text);
}

QDateTime Dashboard_Model::Day_Start() const {
    return Now().toTimeZone(Zone).date().startOfDay(Zone);
}

qint64 Dashboard_Model::Day_Start_Ms(qint64 now) const {
    // Both midnights start at 0, so the first call fills them. The next one is taken from the
    // calendar and not as 24 hours later, because a day with a clock change has 23 or 25.
    if (now < Today.Start || now >= Today.Next) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(now, Zone).date();
        Today.Start = day.startOfDay(Zone).toMSecsSinceEpoch();
        Today.Next = day.addDays(1).startOfDay(Zone).toMSecsSinceEpoch();
    }
    return Today.Start;
}

QJsonObject Dashboard_Model::Span_Json(const Span& s, bool open) {
    return {{QStringLiteral("start"), Iso_Ms(s.Start)},
            {QStringLiteral("end"), open ? QJsonValue(QJsonValue::Null) : QJsonValue(Iso_Ms(s.End))},
            {QStringLiteral("state"), s.State}};
}

bool Dashboard_Model::Add_Interval(const QString& key, const QDateTime& start, const QDateTime& end,
                                   const QString& state) {
    const QString kind = Timeline_State(state);
    if (kind.isEmpty() || !start.isValid() || !end.isValid() || end < start)
        return false;
    const qint64 from = Now().toMSecsSinceEpoch() - Timeline_Ms;
    const Span span{start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), kind};
    if (span.End < from)
        return false;
    std::deque<Span>& spans = Timelines[key];
    // Finds the first interval that starts later, so the one before it is the last that starts at
    // or before the new one. Intervals arriving out of order still end up sorted by start.
    const auto at = std::upper_bound(spans.begin(), spans.end(), span.Start,
                                     [](qint64 t, const Span& s) { return t < s.Start; });
    Span* before = at == spans.begin() ? nullptr : &*std::prev(at);
    // A message delivered twice, or a row both in the log and seen live.
    if (before && before->Start <= span.Start && before->End >= span.End)
        return false;
    // A new program while machining ends an interval of the same colour.
    if (before && before->End == span.Start && before->State == span.State &&
        (at == spans.end() || at->Start >= span.End))
        before->End = span.End;
    else
        spans.insert(at, span);
    // Counts the new piece even when it was merged, so a lengthened interval adds just its extra
    // time. This comes after the insertion, because a recount reads the kept intervals, and before
    // the trimming, so that what the cap drops stays in the running totals.
    Count_Today(key, span);
    Count_Shift(key, span);
    while (!spans.empty() && (spans.front().End < from || spans.size() > Interval_Limit))
        spans.pop_front();
    // Listeners get the piece as it arrived, not the longer interval it may have been merged into.
    emit Interval_Added(key, Span_Json(span));
    return true;
}

const Dashboard_Model::Day_Totals& Dashboard_Model::Count_Day(const QString& key, qint64 day) const {
    // A new day (a few minutes of it at most), or the first intervals: what the kept ones hold.
    Day_Totals& t = Totals[key];
    // Today.Next must be the midnight after day. Both callers see to that by taking day from
    // Day_Start_Ms just before.
    t = {day, 0, 0};
    if (const auto kept = Timelines.find(key); kept != Timelines.end())
        for (const Span& s : kept->second) {
            const qint64 part = Overlap(s.Start, s.End, day, Today.Next);
            t.Observed += part;
            if (s.State == Activity_Log_Name(Machine_Activity::Machining))
                t.Machining += part;
        }
    return t;
}

void Dashboard_Model::Count_Today(const QString& key, const Span& span) {
    const qint64 day = Day_Start_Ms(Now().toMSecsSinceEpoch());
    Day_Totals& t = Totals[key];
    if (t.Day != day) {
        Count_Day(key, day); // the new interval is among them
        return;
    }
    // An interval 23:30–00:30 adds its half hour after midnight.
    const qint64 part = Overlap(span.Start, span.End, day, Today.Next);
    t.Observed += part;
    if (span.State == Activity_Log_Name(Machine_Activity::Machining))
        t.Machining += part;
}

QDateTime Dashboard_Model::Resumed_Since(const QString& key, const QString& kind, const QDateTime& at) const {
    const QString state = Timeline_State(kind);
    const auto t = Timelines.find(key);
    if (state.isEmpty() || t == Timelines.end())
        return {};
    qint64 since = at.toMSecsSinceEpoch();
    // Back over the same state's rows, each ending close to where the next began.
    for (auto s = t->second.rbegin(); s != t->second.rend() && s->State == state; ++s) {
        // At 10:00, rows of the same state 09:00–09:50 and 08:00–09:00 lead back to 08:00. A last
        // row that ended at 09:40 leaves a gap of 20 minutes and stops the walk, as does one that
        // ends after the point reached.
        if (s->End > since || since - s->End > Resume_Gap_Ms)
            break;
        since = s->Start;
    }
    // When no row could be joined, the invalid time tells the caller that there is nothing to go
    // on from.
    return since < at.toMSecsSinceEpoch() ? QDateTime::fromMSecsSinceEpoch(since, QTimeZone::utc())
                                          : QDateTime();
}

std::optional<Dashboard_Model::Span> Dashboard_Model::Open_Span(const Entry& e, qint64 now) const {
    if (!e.Kind_Since.isValid())
        return std::nullopt;
    // Watched up to its monitor's end.
    if (e.Monitor_Down_Since.isValid())
        now = std::min(now, e.Monitor_Down_Since.toMSecsSinceEpoch());
    QString kind = e.Kind;
    // Kind uses the live name of this state and the timeline the log's name, so it is translated
    // before Timeline_State would reject it.
    if (kind == Activity_Name(Machine_Activity::Offline)) {
        // Silent after it was seen is offline; never seen is not observed at all, as in the state log.
        if (!e.Seen_Online)
            return std::nullopt;
        kind = Activity_Log_Name(Machine_Activity::Offline);
    }
    kind = Timeline_State(kind);
    if (kind.isEmpty())
        return std::nullopt;
    qint64 start = e.Kind_Since.toMSecsSinceEpoch();
    // Starts no earlier than the last kept interval ends, since that time is already in the totals
    // and would be counted and drawn twice.
    if (const auto t = Timelines.find(e.Key); t != Timelines.end() && !t->second.empty())
        start = std::max(start, t->second.back().End);
    // This happens when the monitor's end lies before the start found above. An equal start gives
    // an interval of length zero.
    if (start > now)
        return std::nullopt;
    return Span{start, now, kind};
}

std::pair<qint64, qint64> Dashboard_Model::Today_Ms(const Entry& e, qint64 now) const {
    const qint64 from = Day_Start_Ms(now);
    // Day_Start_Ms above must come first, as Count_Day relies on the midnights it sets. The totals
    // are counted again when they belong to another day.
    const Day_Totals& t = Totals[e.Key].Day == from ? Totals[e.Key] : Count_Day(e.Key, from);
    qint64 observed = t.Observed;
    qint64 machining = t.Machining;
    if (const auto open = Open_Span(e, now)) {
        // Cut at midnight: a state open since 22:00 yesterday counts one hour at 01:00. It is
        // added to copies, because it is still growing.
        const qint64 part = Overlap(open->Start, open->End, from, now);
        observed += part;
        if (open->State == Activity_Log_Name(Machine_Activity::Machining))
            machining += part;
    }
    return {observed, machining};
}

QJsonValue Dashboard_Model::Utilisation_Today(const Entry& e, qint64 now) const {
    const auto [observed, machining] = Today_Ms(e, now);
    if (observed <= 0)
        return QJsonValue(QJsonValue::Null);
    return std::round(static_cast<double>(machining) / static_cast<double>(observed) * 10000.0) / 10000.0;
}

std::optional<QJsonObject> Dashboard_Model::Timeline(const QString& name) const {
    const Entry* e = Find(name);
    if (!e)
        return std::nullopt;
    const qint64 now = Now().toMSecsSinceEpoch();
    const qint64 from = now - Timeline_Ms;
    QJsonArray intervals;
    // Old intervals are dropped when a new one is added, so for a quiet controller some may have
    // left the 24 hours since and are skipped here.
    if (const auto t = Timelines.find(e->Key); t != Timelines.end())
        for (const Span& s : t->second)
            if (s.End >= from)
                intervals.append(Span_Json(s));
    // The end is null while the state goes on. Once the monitor is down, the interval is written
    // with the monitor's end, as nothing was observed after it.
    if (const auto open = Open_Span(*e, now))
        intervals.append(Span_Json(*open, !e->Monitor_Down_Since.isValid()));
    return QJsonObject{{QStringLiteral("controller"), e->State.value(QStringLiteral("controller"))},
                       {QStringLiteral("address"), e->State.value(QStringLiteral("address"))},
                       {QStringLiteral("from"), Iso_Ms(from)},
                       {QStringLiteral("now"), Iso_Ms(now)},
                       {QStringLiteral("day_start"), Day_Start().toUTC().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("shift"), Shift()},
                       {QStringLiteral("utilisation_today"), Utilisation_Today(*e, now)},
                       {QStringLiteral("intervals"), intervals}};
}

} // namespace talvo::web
