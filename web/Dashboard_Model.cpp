/*
 * Holds the dashboard's state in memory: one entry per key, with its last state and the start of
 * its current kind, and a bounded list of job rows. Update passes a state to Apply, which dates
 * it, closes the old kind through Enter when the kind changes, and emits Changed with the JSON
 * from Entry_Json. The controller queries use the same builder, so they carry the same derived
 * fields as the signals. Nothing here takes a lock, so calls belong on the model's own thread,
 * where Dashboard_Feed queues them.
 */
#include "web/Dashboard_Model.h"

#include "monitor/Job_Log.h"

#include <algorithm>
#include <cmath>

namespace talvo::web {

namespace {

QString Iso(const QDateTime& t) {
    return t.isValid() ? Dashboard_Model::Utc_Text(t.toMSecsSinceEpoch()) : QString();
}

// The online flag outranks the state text: missing or false, it gives offline whatever the text
// says. An online state without a text counts as offline too.
QString Kind_Of(const QJsonObject& state) {
    if (!state.value(QStringLiteral("online")).toBool())
        return Activity_Name(Machine_Activity::Offline);
    const QString kind = state.value(QStringLiteral("state")).toString();
    return kind.isEmpty() ? Activity_Name(Machine_Activity::Offline) : kind;
}

} // namespace

Dashboard_Model::Dashboard_Model(Clock clock, QTimeZone zone)
    : Time_Source(std::move(clock)), Zone(std::move(zone)) {}

QDateTime Dashboard_Model::Now() const {
    return Time_Source ? Time_Source() : QDateTime::currentDateTimeUtc();
}

// Credits the old kind with its time up to counted_until, then starts the new kind at the separate
// time at. Any gap between the two is credited to no kind, and a counted_until before the old
// start adds 0 rather than a negative time.
void Dashboard_Model::Enter(Entry& e, const QString& kind, const QDateTime& at,
                            const QDateTime& counted_until) {
    if (e.Kind_Since.isValid() && !e.Kind.isEmpty())
        e.Seconds_In[e.Kind] +=
            static_cast<double>(std::max<qint64>(0, e.Kind_Since.msecsTo(counted_until))) / 1000.0;
    e.Kind = kind;
    e.Kind_Since = at;
}

void Dashboard_Model::Update(const QString& key, QJsonObject state) {
    Apply(key, std::move(state));
}

void Dashboard_Model::Apply(const QString& key, QJsonObject state) {
    const QDateTime now = Now();
    // A retained message dates its state; a clock ahead of ours does not move it into the future.
    QDateTime at = QDateTime::fromString(state.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    // A missing or unreadable time falls back to now as well.
    if (!at.isValid() || at > now)
        at = now;
    auto [it, added] = Entries.try_emplace(key);
    Entry& e = it->second;
    if (added) {
        e.Key = key;
        // In_Order sorts by this number, so entries keep the order in which they first appeared;
        // one removed and seen again goes to the end.
        e.Order = Next_Order++;
    } else if (e.Kind_Since.isValid() && at < e.Kind_Since) {
        at = e.Kind_Since; // an older message after a newer one keeps the order of time
    }
    const bool online = state.value(QStringLiteral("online")).toBool();
    const QString told = state.value(QStringLiteral("state")).toString();
    // A watch's state says "connecting" while its controller is offline; any other state with
    // online false is its last word on a clean end.
    const bool last_word = !online && !told.isEmpty() && told != Activity_Name(Machine_Activity::Offline);
    // Kind_Of would turn a last word into offline because its online flag is false; the told text
    // keeps the kind it ended in.
    const QString kind = last_word ? told : Kind_Of(state);
    const QDateTime down = e.Monitor_Down_Since;
    if (added || kind != e.Kind) {
        if (down.isValid() && !added) {
            // The old state was watched up to the monitor's end: it is a finished interval.
            if (const auto open = Open_Span(e, down.toMSecsSinceEpoch()); open && open->End > open->Start)
                Add_Interval(key, QDateTime::fromMSecsSinceEpoch(open->Start, QTimeZone::utc()), down,
                             open->State);
        }
        // Resumed_Since is asked only until the entry has been online once; a valid answer
        // replaces the message's time as the start.
        QDateTime since = at;
        if (!e.Seen_Online && online)
            if (const QDateTime resumed = Resumed_Since(key, kind, at); resumed.isValid())
                since = resumed;
        // With the monitor down at 12:00:00 and the next state dated 12:10:00, the old kind is
        // credited up to 12:00:00 only.
        Enter(e, kind, since, down.isValid() ? std::min(down, at) : at);
    }
    if (last_word) {
        // A repeated last word keeps the time of the first.
        if (!down.isValid())
            e.Monitor_Down_Since = at;
        // A new entry has no earlier state to keep, so its last word goes on to be stored below.
        if (!added) {
            emit Changed(key, Entry_Json(e));
            return; // what it said before its end stays
        }
    } else {
        e.Monitor_Down_Since = {};
    }
    e.Seen_Online = e.Seen_Online || online;
    if (online) {
        // Cleared so that the next outage gets a start of its own; while one lasts, its first
        // start stays.
        e.Offline_Since = {};
    } else if (!e.Offline_Since.isValid() && !last_word) {
        // Offline since the last reply, not since the watchdog gave up on it.
        const QJsonValue age =
            state.value(QStringLiteral("link")).toObject().value(QStringLiteral("seconds_since_reply"));
        // A state dated 12:00:30 with 12.5 seconds since the reply gives 12:00:17.500. Without a
        // usable age, an entry never seen online gets no start, which Entry_Json reports as
        // no_answer_yet.
        if (age.isDouble() && age.toDouble() >= 0)
            e.Offline_Since = at.addMSecs(-static_cast<qint64>(std::llround(age.toDouble() * 1000.0)));
        else if (e.Seen_Online)
            e.Offline_Since = at;
    }
    // Moved only now, as the steps above still read state; Entry_Json needs it in place.
    e.State = std::move(state);
    emit Changed(key, Entry_Json(e));
}

void Dashboard_Model::Set_Offline(const QString& key) {
    const auto it = Entries.find(key);
    if (it == Entries.end())
        return;
    Entry& e = it->second;
    // Offline already: the flag that came along with that state, or its end after a last word.
    if (e.Monitor_Down_Since.isValid() || !e.State.value(QStringLiteral("online")).toBool())
        return;
    // Only the mark is set. The stored state and kind stay, and Entry_Json reports the entry as
    // not online until Apply clears the mark.
    e.Monitor_Down_Since = Now();
    emit Changed(key, Entry_Json(e));
}

// Job rows and job counts stay; Removed is emitted only if there was an entry.
void Dashboard_Model::Remove(const QString& key) {
    Timelines.erase(key);
    Totals.erase(key);
    Shift_Time.erase(key);
    if (Entries.erase(key))
        emit Removed(key);
}

void Dashboard_Model::Add_Job(const QJsonObject& job) {
    Jobs_Per_Controller[job.value(QStringLiteral("controller")).toString()] +=
        Jobs_In_Result(job.value(QStringLiteral("result")).toString());
    Job_Rows.push_front(job);
    if (Job_Rows.size() > Job_Limit)
        Job_Rows.pop_back();
    Count_Shift_Job(job);
    emit Job_Added(job);
}

// Unlike Add_Job, counts nothing and emits nothing. Each row goes to the front, so logged jobs
// must come oldest first for the list to run newest first.
void Dashboard_Model::Add_Logged_Job(const QJsonObject& job) {
    Job_Rows.push_front(job);
    if (Job_Rows.size() > Job_Limit)
        Job_Rows.pop_back();
}

QJsonObject Dashboard_Model::Entry_Json(const Entry& e) const {
    const auto time_or_null = [](const QDateTime& t) {
        return t.isValid() ? QJsonValue(Iso(t)) : QJsonValue(QJsonValue::Null);
    };
    // Works on a copy: the derived fields below never get into the stored state.
    QJsonObject o = e.State;
    const bool down = e.Monitor_Down_Since.isValid();
    if (down)
        o.insert(QStringLiteral("online"), false);
    o.insert(QStringLiteral("state_since"), Iso(e.Kind_Since));
    // While the monitor is down, nothing is known about the controller's own link, so this is null
    // and monitor_down_since carries the time.
    o.insert(QStringLiteral("offline_since"),
             down ? QJsonValue(QJsonValue::Null) : time_or_null(e.Offline_Since));
    o.insert(QStringLiteral("no_answer_yet"),
             !down && !e.State.value(QStringLiteral("online")).toBool() && !e.Offline_Since.isValid());
    o.insert(QStringLiteral("monitor_down_since"), time_or_null(e.Monitor_Down_Since));
    const qint64 now = Now().toMSecsSinceEpoch();
    const auto open = Open_Span(e, now);
    o.insert(QStringLiteral("current_interval"),
             open ? QJsonValue(Span_Json(*open, !down)) : QJsonValue(QJsonValue::Null));
    const auto [observed, machining] = Today_Ms(e, now);
    o.insert(QStringLiteral("utilisation_today"), Utilisation_Today(e, now));
    o.insert(QStringLiteral("today_seconds"),
             QJsonObject{{QStringLiteral("observed"), static_cast<double>(observed) / 1000.0},
                         {QStringLiteral("machining"), static_cast<double>(machining) / 1000.0}});
    o.insert(QStringLiteral("shift"), Shift_Json(e, now, {observed, machining}));
    // The first name with a group wins: key, then controller name, then address.
    if (!Groups.empty())
        for (const QString& name : {e.Key, e.State.value(QStringLiteral("controller")).toString(),
                                    e.State.value(QStringLiteral("address")).toString()})
            if (const auto g = Groups.find(name); !name.isEmpty() && g != Groups.end()) {
                o.insert(QStringLiteral("group"), g->second);
                break;
            }
    return o;
}

// The pointers lead into Entries, so they must not be kept past a Remove.
std::vector<const Dashboard_Model::Entry*> Dashboard_Model::In_Order() const {
    std::vector<const Entry*> order;
    order.reserve(Entries.size());
    for (const auto& [key, e] : Entries)
        order.push_back(&e);
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->Order < b->Order; });
    return order;
}

QJsonArray Dashboard_Model::Controllers(bool with_keys) const {
    QJsonArray out;
    for (const Entry* e : In_Order()) {
        QJsonObject o = Entry_Json(*e);
        if (with_keys)
            o.insert(QStringLiteral("key"), e->Key);
        out.append(o);
    }
    return out;
}

// Key, controller name and address are compared entry by entry, so the first entry matching in any
// of the three wins.
const Dashboard_Model::Entry* Dashboard_Model::Find(const QString& name) const {
    if (name.isEmpty())
        return nullptr; // not the controllers that have not said their name yet
    for (const auto& [key, e] : Entries)
        if (key == name || e.State.value(QStringLiteral("controller")).toString() == name ||
            e.State.value(QStringLiteral("address")).toString() == name)
            return &e;
    return nullptr;
}

std::optional<QJsonObject> Dashboard_Model::Controller(const QString& name) const {
    if (const Entry* e = Find(name))
        return Entry_Json(*e);
    return std::nullopt;
}

// An invalid since returns every row held. Otherwise a row ending exactly at since is kept, and
// one without a readable end is left out.
QJsonArray Dashboard_Model::Jobs(const QDateTime& since) const {
    QJsonArray out;
    for (const QJsonObject& row : Job_Rows) {
        if (since.isValid()) {
            const QDateTime end =
                QDateTime::fromString(row.value(QStringLiteral("end")).toString(), Qt::ISODate);
            if (!end.isValid() || end < since)
                continue;
        }
        out.append(row);
    }
    return out;
}

} // namespace talvo::web
