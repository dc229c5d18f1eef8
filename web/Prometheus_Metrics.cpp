// The Prometheus text exposition (format 0.0.4) of the dashboard's controllers: base units,
// counters ending in _total, one series per state.
#include "web/Dashboard_Model.h"

#include <algorithm>
#include <array>

#include "monitor/Machine_Activity.h"

namespace talvo::web {

namespace {

// The series' order, as it has always been.
constexpr std::array<Machine_Activity, All_Activities.size()> Kinds = {
    Machine_Activity::Offline, Machine_Activity::Stopped, Machine_Activity::Machining,
    Machine_Activity::Alarm, Machine_Activity::Tool_Change};

// A label value: backslash, double quote and line feed escaped.
QByteArray Label(const QString& value) {
    // Works on the UTF-8 bytes: the three escaped characters are ASCII and cannot occur inside a
    // multi-byte character, so other text passes unchanged. The name a"b becomes a\"b.
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Up to 12 significant digits without trailing zeros: 1 gives "1", and 1234567.891 seconds keep
// their milliseconds. A larger magnitude turns to exponent form, which the format also allows.
QByteArray Number(double value) {
    return QByteArray::number(value, 'g', 12);
}

// One metric: its name, type and help, and the sample lines gathered for it. The format wants a
// metric's lines in one group under its HELP and TYPE, while Metrics goes controller by
// controller, so the lines wait here until the end.
struct Family {
    const char* Name;
    const char* Type;
    const char* Help;
    QByteArray Samples;
};

} // namespace

QByteArray Dashboard_Model::Metrics() const {
    // Each value is an index into families below, so the two must keep the same order and count; a
    // swapped pair would file samples under the wrong name without any error.
    enum {
        Online,
        State,
        State_Seconds,
        Jobs_Finished,
        Job_Counter,
        Progress,
        Job_Time,
        Round_Trip,
        Loss,
        Age,
        Monitor_Up
    };
    std::array<Family, 11> families = {{
        {"talvo_controller_online", "gauge", "Whether the controller answers (1) or not (0).", {}},
        {"talvo_controller_state", "gauge", "The controller's state: 1 for the state it is in, else 0.", {}},
        {"talvo_controller_state_seconds_total",
         "counter",
         "Seconds the controller spent in each state since this process began to follow it.",
         {}},
        {"talvo_controller_jobs_finished_total",
         "counter",
         "Jobs finished (done, stopped or ended by an alarm) since this process started.",
         {}},
        {"talvo_controller_jobs", "gauge", "The count of the controller's own job counter.", {}},
        {"talvo_controller_progress_ratio", "gauge", "Progress of the running job, 0 to 1.", {}},
        {"talvo_controller_job_time_seconds", "gauge", "The job time the controller reports.", {}},
        {"talvo_controller_link_round_trip_seconds",
         "gauge",
         "Median round trip of recent status polls.",
         {}},
        {"talvo_controller_link_loss_ratio", "gauge", "Share of recent status polls left unanswered.", {}},
        {"talvo_controller_link_reply_age_seconds",
         "gauge",
         "Seconds since the last reply of the controller.",
         {}},
        {"talvo_controller_monitor_up",
         "gauge",
         "Whether the watch process that reports the controller is up (1) or gone (0); while it is "
         "gone the controller's state and link are unknown and not given.",
         {}},
    }};
    const QDateTime now = Now();
    for (const Entry* e : In_Order()) {
        const QJsonObject& o = e->State;
        const QString controller = o.value(QStringLiteral("controller")).toString();
        const QString address = o.value(QStringLiteral("address")).toString();
        const QString machine = o.value(QStringLiteral("machine")).toString();
        // An empty label is no label, so one is given only with a name.
        const QByteArray labels = "controller=\"" + Label(controller.isEmpty() ? address : controller) +
                                  "\",address=\"" + Label(address) + "\"" +
                                  (machine.isEmpty() ? QByteArray() : ",machine=\"" + Label(machine) + "\"");
        // extra follows the shared labels and so brings its own leading comma: ,state="x" ends up
        // as {controller="M1",address="a",state="x"}.
        auto add = [&](int family, const QByteArray& extra, double value) {
            Family& f = families[static_cast<std::size_t>(family)];
            f.Samples += QByteArray(f.Name) + '{' + labels + extra + "} " + Number(value) + '\n';
        };
        auto add_if = [&](int family, const QJsonValue& value, double scale) {
            if (value.isDouble())
                add(family, {}, value.toDouble() * scale);
        };
        const bool up = !e->Monitor_Down_Since.isValid();
        add(Monitor_Up, {}, up ? 1 : 0);
        if (up)
            add(Online, {}, o.value(QStringLiteral("online")).toBool() ? 1 : 0);
        // Its time in the state ends with its monitor.
        const QDateTime until = up ? now : std::min(now, e->Monitor_Down_Since);
        // Each state gets its line, also those at 0, so a series does not vanish when the
        // controller leaves the state.
        for (const Machine_Activity a : Kinds) {
            const QString kind = Activity_Name(a);
            const QByteArray extra = QByteArray(",state=\"") + kind.toLatin1() + '"';
            if (up)
                add(State, extra, e->Kind == kind ? 1 : 0);
            double seconds = 0;
            if (const auto s = e->Seconds_In.find(kind); s != e->Seconds_In.end())
                seconds = s->second;
            // Seconds_In lacks the stretch still running, which is added here: 120 s stored and a
            // state begun 30.5 s before until give 150.5. The 0 floor covers a Kind_Since later
            // than until. With the monitor gone, until stands still and so does the total.
            if (e->Kind == kind)
                seconds += static_cast<double>(std::max<qint64>(0, e->Kind_Since.msecsTo(until))) / 1000.0;
            add(State_Seconds, extra, seconds);
        }
        // Counted by controller name, not by address; with no entry the counter is given as 0
        // instead of left out.
        const auto finished = Jobs_Per_Controller.find(controller);
        add(Jobs_Finished, {},
            finished == Jobs_Per_Controller.end() ? 0 : static_cast<double>(finished->second));
        // Before the check for up: the last known count stays visible while the monitor is gone,
        // unlike the values after it.
        add_if(Job_Counter, o.value(QStringLiteral("jobs")), 1);
        if (!up)
            continue;
        add_if(Progress, o.value(QStringLiteral("progress")), 0.01);
        add_if(Job_Time, o.value(QStringLiteral("job_time")), 1);
        const QJsonObject link = o.value(QStringLiteral("link")).toObject();
        add_if(Round_Trip, link.value(QStringLiteral("round_trip_ms")), 0.001);
        add_if(Loss, link.value(QStringLiteral("loss_percent")), 0.01);
        add_if(Age, link.value(QStringLiteral("seconds_since_reply")), 1);
    }
    QByteArray out;
    for (const Family& f : families) {
        out += QByteArray("# HELP ") + f.Name + ' ' + f.Help + '\n';
        out += QByteArray("# TYPE ") + f.Name + ' ' + f.Type + '\n';
        out += f.Samples;
    }
    return out;
}

} // namespace talvo::web
