#pragma once
// What the dashboard shows: the latest state object of every controller (as `status --json` gives
// it), how long each has been in its state, since when it is offline, and the job rows seen since
// the process started. Fed by `talvo watch` (keyed by address) or by the MQTT topics (keyed by
// controller name); read by the web server. GUI thread only.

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

namespace talvo::web {

class Dashboard_Model : public QObject {
    Q_OBJECT
  public:
    using Clock = std::function<QDateTime()>;
    // Job rows kept, newest first; older ones are forgotten.
    static constexpr std::size_t Job_Limit = 1000;

    explicit Dashboard_Model(Clock clock = {});

    // state: the state object. Its "time" (when not in the future) dates the change.
    void Update(const QString& key, QJsonObject state);
    // A publisher's last word: the controller is gone (its state object stays as it was).
    void Set_Offline(const QString& key);
    // A controller that will not be reported any more.
    void Remove(const QString& key);
    // A finished job or counter reset, as the MQTT jobs topic carries it.
    void Add_Job(const QJsonObject& job);

    // Every controller: the state object plus "state_since" and "offline_since" (ISO 8601, UTC;
    // offline_since null while online), in the order first seen; with_keys adds each one's "key".
    QJsonArray Controllers(bool with_keys = false) const;
    // By controller name ("K4-1234") or address.
    std::optional<QJsonObject> Controller(const QString& name) const;
    // Job rows whose end is at or after since (all when since is invalid), newest first.
    QJsonArray Jobs(const QDateTime& since) const;
    // The Prometheus text exposition of every controller.
    QByteArray Metrics() const;

  signals:
    // An entry as Controllers() gives it.
    void Changed(const QString& key, const QJsonObject& entry);
    void Removed(const QString& key);
    void Job_Added(const QJsonObject& job);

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
    };
    QJsonObject Entry_Json(const Entry& e) const;
    std::vector<const Entry*> In_Order() const;
    void Enter(Entry& e, const QString& kind, const QDateTime& at);
    QDateTime Now() const;

    Clock Time_Source;
    std::map<QString, Entry> Entries;
    std::map<QString, qint64> Jobs_Per_Controller; // jobs finished, also for rows before a state
    std::deque<QJsonObject> Job_Rows;
    qint64 Next_Order = 0;
};

} // namespace talvo::web
