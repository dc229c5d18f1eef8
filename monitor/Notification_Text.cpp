/*
 * Turns one machine event into the summary and body of a notification, or into nothing for a
 * counter that was reset or set. The event's kind picks the case, and the machine's name opens
 * every summary. Alarms, jobs ended by an alarm and a lost link are marked critical; the rest keep
 * the default.
 */
#include "monitor/Notification_Text.h"

#include "monitor/Display_Text.h"

namespace talvo {

namespace {

// An event without a text still names its code: code 6 gives "Alarm 6".
QString Alarm_Description(const Machine_Event& e) {
    return e.Alarm_Text.isEmpty() ? QStringLiteral("Alarm %1").arg(e.Alarm_Code) : e.Alarm_Text;
}

QString One_Line(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

std::optional<Notification> Notification_For(const Machine_Event& e, const QString& machine,
                                             const QString& controller_ip) {
    Notification n;
    switch (e.Kind) {
    case Event_Kind::Job_Finished: {
        // Taken first because such a row has no file or job time, and the choice below would call
        // it a job ended by an alarm.
        if (e.Result == Job_Result::Unobserved) {
            n.Summary = machine + QStringLiteral(": %1 jobs ended unobserved").arg(e.Unobserved_Jobs);
            n.Body = QStringLiteral("Jobs: %1").arg(e.Job_Count);
            return n;
        }
        const QString what = e.Result == Job_Result::Done      ? QStringLiteral("job done")
                             : e.Result == Job_Result::Stopped ? QStringLiteral("job stopped")
                                                               : QStringLiteral("job ended by an alarm");
        n.Summary = machine + QStringLiteral(": ") + what;
        // A job that started and ended between two statuses shows "-" for both its file and its
        // job time; only its count is known.
        n.Body = QStringLiteral("File: %1\n%2\nJobs: %3")
                     .arg(e.File_Name.isEmpty() ? QStringLiteral("-") : e.File_Name,
                          e.Job_Time_Known ? Job_Time_Text(e.Job_Time) : QStringLiteral("Job Time: -"))
                     .arg(e.Job_Count);
        if (e.Result == Job_Result::Alarm) {
            n.Body += QLatin1Char('\n') + Alarm_Description(e);
            n.Critical = true;
        }
        return n;
    }
    case Event_Kind::Alarm_Raised:
        n.Summary = machine + QStringLiteral(": alarm");
        n.Body = Alarm_Description(e);
        n.Critical = true;
        return n;
    case Event_Kind::Alarm_Cleared:
        n.Summary = machine + QStringLiteral(": alarm cleared");
        // A cleared event carries the code from before the clearing, so this names the alarm that
        // ended.
        n.Body = Alarm_Description(e) + QStringLiteral(" is over");
        return n;
    case Event_Kind::Tool_Change:
        n.Summary = machine + QStringLiteral(": change tool");
        n.Body = QStringLiteral("The machine waits for a tool change.");
        return n;
    case Event_Kind::Link_Lost:
        n.Summary = machine + QStringLiteral(": link lost");
        // The 10 s is fixed text, not read from the watchdog timer; a change of that time has to
        // be made here too.
        n.Body = QStringLiteral("No answer from %1 for 10 s. Trying to connect again.").arg(controller_ip);
        n.Critical = true;
        return n;
    case Event_Kind::Link_Back:
        n.Summary = machine + QStringLiteral(": link back");
        n.Body = QStringLiteral("%1 answers again.").arg(controller_ip);
        return n;
    case Event_Kind::Transfer_Ended:
        n.Summary =
            machine + (e.Transfer_Ok ? QStringLiteral(": file sent") : QStringLiteral(": file not sent"));
        n.Body = One_Line(e.Transfer_Message);
        return n;
    // Named instead of left to a default, so a compiler that checks switches over enums can point
    // out a new kind without a text.
    case Event_Kind::Job_Count_Reset:
    case Event_Kind::Job_Count_Set:
        break;
    }
    return std::nullopt;
}

} // namespace talvo
