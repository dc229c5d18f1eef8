// One machine's page in the API: its entry, its timeline, its job rows and its alarms with their
// durations, from what this process has seen (and the state log it began with).
#include "web/Dashboard_Model.h"

namespace talvo::web {

std::optional<QJsonObject> Dashboard_Model::Machine(const QString& name) const {
    const Entry* e = Find(name);
    if (!e)
        return std::nullopt;
    QJsonObject entry = Entry_Json(*e);
    entry.insert(QStringLiteral("key"), e->Key);
    const QString controller = e->State.value(QStringLiteral("controller")).toString();
    const QString address = e->State.value(QStringLiteral("address")).toString();
    // A row names the controller; one from before the controller said its name, its address.
    QJsonArray jobs;
    for (const QJsonObject& row : Job_Rows) {
        if (jobs.size() >= static_cast<qsizetype>(Machine_Job_Limit))
            break;
        const QString row_controller = row.value(QStringLiteral("controller")).toString();
        if ((!controller.isEmpty() && row_controller == controller) ||
            (row_controller.isEmpty() && !address.isEmpty() &&
             row.value(QStringLiteral("address")).toString() == address))
            jobs.append(row);
    }
    const QJsonObject timeline = *Timeline(name);
    // The timeline's alarms, newest first; one not over yet has no end.
    QJsonArray alarms;
    const QJsonArray intervals = timeline.value(QStringLiteral("intervals")).toArray();
    const qint64 now = Now().toMSecsSinceEpoch();
    for (qsizetype i = intervals.size() - 1; i >= 0; --i) {
        const QJsonObject s = intervals[i].toObject();
        if (s.value(QStringLiteral("state")).toString() != Activity_Name(Machine_Activity::Alarm))
            continue;
        const QDateTime start =
            QDateTime::fromString(s.value(QStringLiteral("start")).toString(), Qt::ISODateWithMs);
        const QJsonValue end = s.value(QStringLiteral("end"));
        const qint64 until =
            end.isNull() ? now : QDateTime::fromString(end.toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
        alarms.append(QJsonObject{
            {QStringLiteral("start"), s.value(QStringLiteral("start"))},
            {QStringLiteral("end"), end},
            {QStringLiteral("seconds"), static_cast<double>(until - start.toMSecsSinceEpoch()) / 1000.0}});
    }
    return QJsonObject{{QStringLiteral("controller"), entry},
                       {QStringLiteral("timeline"), timeline},
                       {QStringLiteral("jobs"), jobs},
                       {QStringLiteral("alarms"), alarms}};
}

} // namespace talvo::web
