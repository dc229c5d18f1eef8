#pragma once
// What the dashboard shows: the latest state object of every controller (as `status --json` gives
// it), how long each has been in its state, since when it is offline, its finished state intervals
// of the last 24 h with today's utilisation, and the job rows seen since the process started. Fed
// by `talvo watch` (keyed by address) or by the MQTT topics (keyed by controller name); read by the
// web server. One thread only: the web server's, fed through Dashboard_Feed.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimeZone>

#include "monitor/Machine_Activity.h"
#include "monitor/Shift.h"

namespace talvo::web {

class Dashboard_Model : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<QDateTime()>;
    // Job rows kept, newest first; older ones are forgotten.
    static constexpr std::size_t Job_Limit = 1000;
    // Job rows on a machine's page, newest first.
    static constexpr std::size_t Machine_Job_Limit = 200;
    // How far back the timeline reaches, and the finished intervals kept per controller (the
    // oldest go first): far more than a bar of a few hundred pixels can tell apart.
    static constexpr qint64 Timeline_Ms = 24LL * 3600 * 1000;
    static constexpr std::size_t Interval_Limit = 2000;
    // A state seen again at a restart goes on from the log's row of it when that row ended at most
    // this long before: a restart takes seconds, and a longer gap was not watched.
    static constexpr qint64 Resume_Gap_Ms = 15LL * 60 * 1000;

    // zone: where today begins at midnight, for today's utilisation.
    explicit Dashboard_Model(Clock clock = {}, QTimeZone zone = QTimeZone::systemTimeZone());

    // The shifts whose current one the figures of "shift" cover (as `talvo report --shift` takes
    // them, not overlapping); none: the day. Given before anything is fed.
    void Set_Shifts(std::vector<talvo::Shift> shifts);
    // The groups of machines, by address or controller name: an entry of one says it in "group".
    // Given before anything is fed.
    void Set_Groups(std::map<QString, QString> groups) { Groups = std::move(groups); }

    // state: the state object. Its "time" (when not in the future) dates the change. A state
    // that is not "connecting" but says offline is a publisher's last word on a clean end: its
    // monitor is down, not the machine. The first state seen of a controller goes on from the
    // timeline's last interval when that is the same state (a restart of the watch).
    void Update(const QString& key, QJsonObject state);
    // The publisher's online topic says false (its last will, or its clean end): unless its state
    // said offline already, the monitor is down since now and the machine's state is unknown.
    void Set_Offline(const QString& key);
    // A controller that will not be reported any more.
    void Remove(const QString& key);
    // A finished job or counter reset, as the MQTT jobs topic carries it.
    void Add_Job(const QJsonObject& job);
    // A row of the job log from before this process: shown and counted in its shift, not told
    // as news nor counted as a job this process saw end. Given oldest first, before any live row.
    void Add_Logged_Job(const QJsonObject& job);
    // A finished state interval as the state log and the MQTT states topic carry it (state
    // "machining", "stopped", "alarm <code>", "tool_change" or "offline"), also for a controller
    // not reported yet. False, and nothing kept, when the state is none of those, the interval
    // ends before it starts or before the timeline, or it repeats one already kept.
    bool Add_Interval(const QString& key, const QDateTime& start, const QDateTime& end, const QString& state);

    // Every controller: the state object plus "state_since" and "offline_since" (ISO 8601, UTC;
    // offline_since is the last reply, null while online or when none is known), "no_answer_yet"
    // (offline and never answered), "monitor_down_since" (null while its publisher is up),
    // "current_interval" ({"start", "end", "state"}, the interval not finished yet, end null, or
    // the monitor's end; null while not observed), "utilisation_today" (the machining share of
    // the time observed since midnight, 0..1; null when none was), "group" (only in one) and
    // "today_seconds"
    // ({"observed", "machining"} up to now), "shift" (in the current shift, or the day without
    // shifts, as Shift() gives it: {"observed", "machining"} seconds up to now, "utilisation"
    // (null when nothing was observed), "jobs_done"}; null between shifts), in the order first
    // seen; with_keys adds "key".
    QJsonArray Controllers(bool with_keys = false) const;
    // By controller name ("K4-1234") or address.
    std::optional<QJsonObject> Controller(const QString& name) const;
    // Job rows whose end is at or after since (all when since is invalid), newest first.
    QJsonArray Jobs(const QDateTime& since) const;
    // By controller name or address: {"controller", "address", "from", "now", "day_start", "shift"
    // (as Shift() gives it), "utilisation_today", "intervals"}, the intervals ({"start", "end", "state"})
    // that end in the last 24 h, oldest first, the current one last with end null.
    std::optional<QJsonObject> Timeline(const QString& name) const;
    // By controller name or address, the machine's page: {"controller" (its entry with "key"),
    // "timeline" (as Timeline gives it), "jobs" (its job rows, newest first, Machine_Job_Limit at
    // most), "alarms" ({"start", "end", "seconds"}, the timeline's alarms, newest first; end null
    // while it lasts)}.
    std::optional<QJsonObject> Machine(const QString& name) const;
    // The current shift, {"label" ("06:00–14:00", or "today" without shifts), "start", "end"};
    // null between shifts.
    QJsonValue Shift() const;
    // Midnight today, where utilisation_today begins.
    QDateTime Day_Start() const;
    // The Prometheus text exposition of every controller.
    QByteArray Metrics() const;
    // A time as Qt writes it in UTC with milliseconds ("2026-12-17T16:31:50.841Z"); written by hand,
    // as every update of a controller writes several.
    static QString Utc_Text(qint64 ms_since_epoch);

  signals:
    // An entry as Controllers() gives it.
    void Changed(const QString& key, const QJsonObject& entry);
    void Removed(const QString& key);
    void Job_Added(const QJsonObject& job);
    // A finished interval kept: {"start", "end", "state"}.
    void Interval_Added(const QString& key, const QJsonObject& interval);

  private:
    struct Entry {
        QString Key;
        qint64 Order = 0;
        QJsonObject State;
        QString Kind; // the state, or "connecting" while offline
        QDateTime Kind_Since;
        QDateTime Offline_Since;
        std::map<QString, double> Seconds_In; // per kind, up to Kind_Since
        qint64 Jobs_Finished = 0;
        bool Seen_Online = false;     // silent after this is offline; before, it is not observed yet
        QDateTime Monitor_Down_Since; // its publisher is gone: nothing is known of it from then on
    };
    // Milliseconds since the epoch; State one of the five the timeline draws.
    struct Span {
        qint64 Start = 0;
        qint64 End = 0;
        QString State;
    };
    QJsonObject Entry_Json(const Entry& e) const;
    const Entry* Find(const QString& name) const;
    // The interval not finished yet, ending now.
    std::optional<Span> Open_Span(const Entry& e, qint64 now) const;
    // Milliseconds observed and machining since midnight, up to now.
    std::pair<qint64, qint64> Today_Ms(const Entry& e, qint64 now) const;
    QJsonValue Utilisation_Today(const Entry& e, qint64 now) const;
    // Today's totals of the finished intervals: kept apart from the intervals, which are capped.
    void Count_Today(const QString& key, const Span& span);
    struct Day_Totals;
    const Day_Totals& Count_Day(const QString& key, qint64 day) const;
    // The same state's start in the timeline's last intervals, when they reach up to at.
    QDateTime Resumed_Since(const QString& key, const QString& kind, const QDateTime& at) const;
    // Midnight of the day of now, in milliseconds; kept for the day, as every update asks.
    qint64 Day_Start_Ms(qint64 now) const;
    static QJsonObject Span_Json(const Span& s, bool open = false);
    std::vector<const Entry*> In_Order() const;
    // counted_until: where the old state's time ends (the monitor's end, else at).
    void Enter(Entry& e, const QString& kind, const QDateTime& at, const QDateTime& counted_until);
    void Apply(const QString& key, QJsonObject state);
    QDateTime Now() const;

    // The shift now (or the day without shifts), in milliseconds; none between shifts.
    struct Window {
        qint64 Start = 0;
        qint64 End = 0;
        QString Label;
    };
    std::optional<Window> Current_Window(qint64 now) const;
    // today: Today_Ms's figures, which are the shift's without shifts.
    QJsonValue Shift_Json(const Entry& e, qint64 now, std::pair<qint64, qint64> today) const;
    // The shift's totals of the finished intervals, and its done jobs: kept apart from the
    // intervals and job rows, which are capped, and counted again from them at a new shift.
    void Count_Shift(const QString& key, const Span& span);
    void Count_Shift_Job(const QJsonObject& job);

    Clock Time_Source;
    std::vector<talvo::Shift> Shifts;
    std::map<QString, QString> Groups;
    struct Window_Cache {
        qint64 From = 0;
        qint64 Until = -1; // what Current is, from From up to this
        std::optional<Window> Current;
    };
    mutable Window_Cache Shift_Now;
    struct Shift_Totals {
        qint64 Start = -1; // the shift they count
        qint64 Observed = 0;
        qint64 Machining = 0;
    };
    mutable std::map<QString, Shift_Totals> Shift_Time; // by key
    struct Shift_Count {
        qint64 Start = -1;
        qint64 Done = 0;
    };
    mutable std::map<QString, Shift_Count> Shift_Jobs; // by controller name
    QTimeZone Zone;
    std::map<QString, Entry> Entries;
    std::map<QString, std::deque<Span>> Timelines; // by key, ordered by start
    struct Day_Totals {
        qint64 Day = -1; // the midnight they count from
        qint64 Observed = 0;
        qint64 Machining = 0;
    };
    mutable std::map<QString, Day_Totals> Totals;  // by key; counted again from the intervals on a new day
    std::map<QString, qint64> Jobs_Per_Controller; // jobs finished, also for rows before a state
    std::deque<QJsonObject> Job_Rows;
    qint64 Next_Order = 0;
    struct Day {
        qint64 Start = 0;
        qint64 Next = 0; // the next midnight; empty until asked
    };
    mutable Day Today;
};

} // namespace talvo::web
