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

namespace talvo::web {

class Dashboard_Model : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<QDateTime()>;
    // Job rows kept, newest first; older ones are forgotten.
    static constexpr std::size_t Job_Limit = 1000;
    // How far back the timeline reaches, and the finished intervals kept per controller (the
    // oldest go first): far more than a bar of a few hundred pixels can tell apart.
    static constexpr qint64 Timeline_Ms = 24LL * 3600 * 1000;
    static constexpr std::size_t Interval_Limit = 2000;

    // zone: where today begins at midnight, for today's utilisation.
    explicit Dashboard_Model(Clock clock = {}, QTimeZone zone = QTimeZone::systemTimeZone());

    // state: the state object. Its "time" (when not in the future) dates the change.
    void Update(const QString& key, QJsonObject state);
    // A publisher's last word: the controller is gone (its state object stays as it was).
    void Set_Offline(const QString& key);
    // A controller that will not be reported any more.
    void Remove(const QString& key);
    // A finished job or counter reset, as the MQTT jobs topic carries it.
    void Add_Job(const QJsonObject& job);
    // A finished state interval as the state log and the MQTT states topic carry it (state
    // "machining", "stopped", "alarm <code>", "tool_change" or "offline"), also for a controller
    // not reported yet. False, and nothing kept, when the state is none of those, the interval
    // ends before it starts or before the timeline, or it repeats one already kept.
    bool Add_Interval(const QString& key, const QDateTime& start, const QDateTime& end, const QString& state);

    // Every controller: the state object plus "state_since" and "offline_since" (ISO 8601, UTC;
    // offline_since null while online), "current_interval" ({"start", "end": null, "state"}, the
    // interval not finished yet; null while not observed) and "utilisation_today" (the machining
    // share of the time observed since midnight, 0..1; null when none was), in the order first
    // seen; with_keys adds each one's "key".
    QJsonArray Controllers(bool with_keys = false) const;
    // By controller name ("K4-1234") or address.
    std::optional<QJsonObject> Controller(const QString& name) const;
    // Job rows whose end is at or after since (all when since is invalid), newest first.
    QJsonArray Jobs(const QDateTime& since) const;
    // By controller name or address: {"controller", "address", "from", "now", "day_start",
    // "utilisation_today", "intervals"}, the intervals ({"start", "end", "state"}) that end in the
    // last 24 h, oldest first, the current one last with end null.
    std::optional<QJsonObject> Timeline(const QString& name) const;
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
        bool Seen_Online = false; // silent after this is offline; before, it is not observed yet
        bool Unobserved = false;  // its publisher is gone: nothing is known of it from then on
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
    QJsonValue Utilisation_Today(const Entry& e, qint64 now) const;
    // Midnight of the day of now, in milliseconds; kept for the day, as every update asks.
    qint64 Day_Start_Ms(qint64 now) const;
    static QJsonObject Span_Json(const Span& s, bool open = false);
    std::vector<const Entry*> In_Order() const;
    void Enter(Entry& e, const QString& kind, const QDateTime& at);
    void Apply(const QString& key, QJsonObject state, bool observed);
    QDateTime Now() const;

    Clock Time_Source;
    QTimeZone Zone;
    std::map<QString, Entry> Entries;
    std::map<QString, std::deque<Span>> Timelines; // by key, ordered by start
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
