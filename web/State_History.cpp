/*
 * Keeps the state log's recent rows from the start of the process and hands each to the dashboard
 * once its controller turns up. The constructor reads the file, reports trouble through problem,
 * and keeps the rows that reach into the timeline's span. Give is then called per controller and
 * marks what it has handed over.
 */
#include "web/State_History.h"

#include <QFileInfo>

#include "monitor/Log_Reader.h"

namespace talvo::web {

State_History::State_History(const QString& path, const QDateTime& now,
                             const std::function<void(const QString&)>& problem) {
    if (!QFileInfo::exists(path))
        return; // the state log begins with this run
    const logs::Epoch to = now.toMSecsSinceEpoch();
    logs::Log_Collector logs({to});
    int damaged = 0;
    QString first;
    const bool read = logs.Read(path, logs::Log_Kind::States, [&](const logs::Log_Problem& p) {
        if (p.Fatal) {
            problem(
                QStringLiteral("state log %1 %2; the dashboard's timelines begin empty").arg(p.File, p.What));
            return;
        }
        // Counted, with the first one kept as an example, so that a badly damaged file gives one
        // message, not one per row.
        if (damaged++ == 0)
            first = QStringLiteral("line %1: %2").arg(p.Line).arg(p.What);
    });
    if (read && damaged > 0)
        problem(QStringLiteral("state log %1: %2 damaged row(s) left out of the dashboard's timelines (%3)")
                    .arg(path)
                    .arg(damaged)
                    .arg(first));
    const logs::Epoch from = to - Dashboard_Model::Timeline_Ms;
    const logs::Log_Set& set = logs.Rows();
    for (const logs::State_Row& r : set.States) {
        // Judged by the end: a row that began before the span but reaches into it is kept with its
        // full length.
        if (r.End < from)
            continue;
        History.push_back({QDateTime::fromMSecsSinceEpoch(r.Start, QTimeZone::utc()),
                           QDateTime::fromMSecsSinceEpoch(r.End, QTimeZone::utc()),
                           Activity_Log_Name(r.State),
                           set.Machines[static_cast<std::size_t>(r.Machine)].Controller,
                           r.Address < 0 ? QString() : set.Addresses[static_cast<std::size_t>(r.Address)]});
    }
}

void State_History::Give(Dashboard_Feed& model, const QString& key, const QString& address,
                         const QString& controller) {
    for (Row& row : History) {
        if (row.Given)
            continue;
        // An empty address or name matches nothing; otherwise rows without an address would go to
        // a controller whose address is unknown.
        if ((!address.isEmpty() && row.Address == address) ||
            (!controller.isEmpty() && row.Controller == controller)) {
            row.Given = true;
            model.Add_Interval(key, row.Start, row.End, row.State);
        }
    }
}

} // namespace talvo::web
