/*
 * Follows one or more controllers until a stop signal and passes their state changes, job events
 * and finished state intervals on to the chosen outputs: a terminal table or JSON lines, CSV logs,
 * an MQTT broker, a web dashboard and push messages. Run_Watch prepares the outputs first, then
 * subscribes to every controller and only then starts them. State events pass through changed,
 * which drives the intervals, the printing and the publishing; machine events feed the job
 * outputs. After the event loop the subscriptions are cancelled, then the intervals are closed,
 * and the broker connection goes last.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTimer>

#include "cli/Command_Run.h"
#include "cli/Commands.h"
#include "cli/Rendering.h"
#include "cli/Stop_Signal.h"
#include "cli/Terminal.h"
#include "cli/Watch_Job_Log.h"
#include "cli/Watch_Push.h"
#include "cli/Watch_Recording.h"
#include "controller/Controller.h"
#include "monitor/Log_Check.h"
#include "monitor/State_Log.h"
#include "publish/Discovery.h"
#include "publish/Mqtt_Publisher.h"
#include "web/Job_History.h"
#include "web/State_History.h"

namespace talvo::cli {

namespace {

// What is kept for one controller. The order of the first two members matters: the subscription is
// destroyed before the controller it belongs to.
struct Watched {
    std::unique_ptr<Controller> Core;
    Controller_Subscription Told;
    Controller_State Last;
    // False until the first state event; the table waits for it, and the first state is treated as
    // new whatever it holds.
    bool Any = false;
    // The name last used on the broker, kept so that it can be withdrawn when the controller
    // answers under another one.
    QString Published_Name;
    State_Intervals Intervals;
    QString Timeline_Controller; // whose rows of the state log the dashboard has been given
    QString Machine_Name;        // NAME=ADDRESS; empty when not given
};

} // namespace

int Run_Watch(const Watch_Options& options) {
    const bool table = !options.Json && Is_Terminal(stdout);
    std::unique_ptr<publish::Mqtt_Publisher> mqtt;
    if (!options.Mqtt.Broker.isEmpty()) {
        publish::Mqtt_Options mo;
        publish::Parse_Broker(options.Mqtt.Broker, mo.Host, mo.Port);
        mo.Prefix = options.Mqtt.Topic;
        if (!options.Discovery_Prefix.isNull())
            mo.Birth_Topic = publish::Discovery_Birth_Topic(options.Discovery_Prefix);
        mqtt = std::make_unique<publish::Mqtt_Publisher>(mo, [](const QString& text) { Print_Error(text); });
    }
    std::unique_ptr<publish::Discovery_Announcer> discovery;
    // The announcer works through the publisher by reference, so it needs mqtt to exist and must
    // be destroyed before it.
    if (mqtt && !options.Discovery_Prefix.isNull())
        discovery = std::make_unique<publish::Discovery_Announcer>(
            *mqtt, publish::Discovery_Options{options.Discovery_Prefix, options.Mqtt.Topic,
                                              QCoreApplication::applicationVersion()});

    int web_code = Exit_Ok;
    // web may be empty without an error code, which is why later code tests it before use.
    const auto web = Start_Web_Dashboard(options.Http, web_code);
    if (web_code != Exit_Ok)
        return web_code;

    bool push_failed = false;
    const auto pusher = Start_Watch_Push(options.Push, push_failed);
    if (push_failed)
        return Exit_Usage;

    // A log that cannot be written is said now, not at its first row hours later.
    for (const auto& [name, path] : {std::pair{QStringLiteral("job log"), options.Logs.Job_Log},
                                     std::pair{QStringLiteral("state log"), options.Logs.State_Log}}) {
        if (path.isNull())
            continue;
        if (const auto problem = Append_Problem(path)) {
            Print_Error(QStringLiteral("cannot write the %1 %2: %3").arg(name, path, *problem));
            return Exit_Cannot_Create;
        }
    }
    std::unique_ptr<Csv_Log_File> job_log;
    bool job_log_failing = false;
    if (!options.Logs.Job_Log.isNull())
        job_log = std::make_unique<Csv_Log_File>(options.Logs.Job_Log, Watch_Job_Log_Header());

    std::unique_ptr<State_Log_Writer> state_log;
    if (!options.Logs.State_Log.isNull())
        state_log = std::make_unique<State_Log_Writer>(
            options.Logs.State_Log, [] { return QString(); },
            [&options](const QString& error) {
                Print_Error(
                    QStringLiteral("cannot write the state log %1: %2").arg(options.Logs.State_Log, error));
            },
            true);
    if (state_log)
        state_log->Say_Every_Failure([&options](const QString& recovery) {
            Print_Error(QStringLiteral("the state log %1 is written again%2")
                            .arg(options.Logs.State_Log,
                                 recovery.isEmpty() ? QString() : QStringLiteral(": ") + recovery));
        });
    // The machine pages go on with the last jobs the job log holds.
    if (web && !options.Logs.Job_Log.isNull()) {
        const web::Job_History logged =
            web::Read_Job_History(options.Logs.Job_Log, web::Dashboard_Model::Job_Limit);
        if (!logged.Problem.isEmpty())
            Print_Error(QStringLiteral("job log %1 %2; the machine pages begin without its jobs")
                            .arg(options.Logs.Job_Log, logged.Problem));
        if (logged.Damaged > 0)
            Print_Error(QStringLiteral("job log %1: %2 damaged row(s) left out of the machine pages")
                            .arg(options.Logs.Job_Log)
                            .arg(logged.Damaged));
        for (const QJsonObject& job : logged.Jobs)
            web->Model.Add_Logged_Job(job);
    }
    // The dashboard's timelines go on from where the state log left them.
    std::unique_ptr<web::State_History> history;
    if (web && !options.Logs.State_Log.isNull())
        history = std::make_unique<web::State_History>(options.Logs.State_Log, QDateTime::currentDateTime(),
                                                       [](const QString& text) { Print_Error(text); });

    QString record_error;
    const auto recorder = Start_Recording(options, record_error);
    if (!record_error.isEmpty()) {
        Print_Error(record_error);
        return Exit_Cannot_Create;
    }

    // Sized once and never resized: the callbacks below hold references to the elements, which a
    // reallocation would leave dangling.
    std::vector<Watched> watched(options.Addresses.size());
    int table_lines = 0;
    Terminal_Cells cells = table ? Terminal_Size(stdout) : Terminal_Cells{};
    auto draw_table = [&] {
        // Drawn once every controller has a line.
        if (std::any_of(watched.begin(), watched.end(), [](const Watched& w) { return !w.Any; }))
            return;
        std::vector<Controller_State> states;
        states.reserve(watched.size());
        for (const Watched& w : watched)
            states.push_back(w.Last);
        const Terminal_Cells now = Terminal_Size(stdout);
        // Before the first drawing there is nothing on the screen that a new width could have
        // rewrapped, so a size change then needs no clearing.
        const bool resized = table_lines > 0 && !(now == cells);
        cells = now;
        const Drawn_Table drawn = Watch_Table(states, table_lines, {cells.Columns, cells.Rows}, resized);
        std::fwrite(drawn.Text.constData(), 1, static_cast<std::size_t>(drawn.Text.size()), stdout);
        std::fflush(stdout);
        // The next drawing moves the cursor up by this many lines, so it must be the number just
        // drawn.
        table_lines = drawn.Lines;
    };

    // The lines of one turn of the loop (a poll tick of every controller) go out in one write.
    const auto unprinted = std::make_shared<QByteArray>();
    // The queued call holds its own share of the buffer, which therefore stays alive even if that
    // call is still waiting when Run_Watch returns.
    const auto print_unprinted = [unprinted] {
        if (!unprinted->isEmpty())
            Print_Json(*unprinted);
        unprinted->clear();
    };
    auto print_line = [unprinted, print_unprinted](const QByteArray& line) {
        // Only the line that finds the buffer empty queues a print. If three controllers change in
        // one turn, the first queues the call, the other two append, and one write carries all
        // three lines.
        if (unprinted->isEmpty())
            QMetaObject::invokeMethod(QCoreApplication::instance(), print_unprinted, Qt::QueuedConnection);
        *unprinted += line;
        *unprinted += '\n';
    };

    // Hands a finished interval to each output in use. It reads the address from Core, so the
    // controller object must still exist when the last intervals are closed.
    auto log_interval = [&](const Watched& w, const std::optional<State_Interval>& ended) {
        if (!ended)
            return;
        const QString address = QString::fromStdString(w.Core->Address());
        if (state_log)
            state_log->Write(*ended, address, w.Machine_Name);
        if (mqtt)
            mqtt->Publish_Interval(ended->Controller, QJsonDocument(publish::State_Interval_Json(
                                                                        *ended, address, w.Machine_Name))
                                                          .toJson(QJsonDocument::Compact));
        if (web)
            web->Model.Add_Interval(address, ended->Start, ended->End, ended->State);
    };
    // Runs for each state event: it feeds the intervals, then drops repeats, then passes the
    // change on. The state is taken by value because it is moved into w.Last once the comparison
    // is done.
    auto changed = [&](Watched& w, Controller_State now) {
        // The local clock is read only when an interval ends: reading it costs a time zone lookup.
        State_Observation observed = State_Observation_Of(now, QDateTime());
        // The observation has no time yet, which is enough to ask whether it changes anything. If
        // so, it gets the real time before Observe takes it in and may return the finished
        // interval.
        if (w.Intervals.Changes(observed)) {
            observed.Time = QDateTime::currentDateTime();
            log_interval(w, w.Intervals.Observe(observed));
        }
        const bool same = w.Any && Same_State(now, w.Last);
        w.Last = std::move(now);
        w.Any = true;
        if (same)
            return;
        // One object for every reader of this change.
        const QJsonObject json = State_Json(w.Last, Utc_Now_Text(), w.Machine_Name);
        QByteArray line;
        // With a table and no broker nobody reads the text, so it is not made.
        if (!table || mqtt)
            line = QJsonDocument(json).toJson(QJsonDocument::Compact);
        if (!table)
            print_line(line);
        if (mqtt && w.Last.Identified) {
            const QString name = Controller_Name(w.Last.Is_K5_Model, w.Last.Serial_Number);
            // The name has changed, so the old one is withdrawn before the new one is published.
            // At the first publication Published_Name is still empty and nothing is forgotten.
            if (!w.Published_Name.isEmpty() && w.Published_Name != name)
                mqtt->Forget(w.Published_Name);
            w.Published_Name = name;
            mqtt->Publish_State(name, line, w.Last.Online);
            if (discovery)
                discovery->Offer(w.Last, w.Machine_Name);
        }
        if (web) {
            const QString address = QString::fromStdString(w.Last.Address);
            if (history && w.Last.Identified) {
                const QString name = Controller_Name(w.Last.Is_K5_Model, w.Last.Serial_Number);
                // Timeline_Controller starts empty, so the rows are given at the first
                // identification and again only when the name changes, not with each state.
                if (name != w.Timeline_Controller)
                    history->Give(web->Model, address, address, name);
                w.Timeline_Controller = name;
            }
            web->Model.Update(address, json);
        }
        if (table)
            draw_table();
    };

    for (std::size_t i = 0; i < watched.size(); ++i) {
        Watched& w = watched[i];
        const std::string address = options.Addresses[i];
        w.Core = std::make_unique<Controller>();
        // Names and addresses are matched by position, so there must be a name entry, even an
        // empty one, for each address.
        w.Machine_Name = options.Machine_Names[i];
        Aim_At_Address(*w.Core, address);
        // Another TALVO program on this computer that follows the same controller is said at
        // once, by both; this one goes on.
        const QString claimed = QString::fromStdString(w.Core->Address());
        w.Core->Claim().Program = QStringLiteral("talvo watch");
        w.Core->Claim().On_Held_Elsewhere = [claimed](const QString& who) {
            Print_Error(Claim_Held_Text(claimed, who));
        };
        w.Core->Claim().On_Newcomer = [claimed](const QString& who) {
            Print_Error(Claim_Newcomer_Text(claimed, who));
        };
        // No name is known yet, so this call goes by address alone; changed gives the history
        // again once the controller is identified.
        if (history)
            history->Give(web->Model, QString::fromStdString(w.Core->Address()),
                          QString::fromStdString(w.Core->Address()));
        w.Core->Record_To(recorder.get());
        // address is captured by copy because the loop's variable is gone by the time later events
        // arrive, while w refers to a vector element that stays in place.
        w.Told = w.Core->Subscribe([&, address](const Controller_Event& told) {
            if (told.Kind == Controller_Event_Kind::State_Changed) {
                changed(w, told.State);
                return;
            }
            if (told.Kind != Controller_Event_Kind::Machine)
                return;
            const Machine_Event& event = told.Machine;
            if (job_log) {
                if (const auto row = Watch_Job_Log_Row(event, address, w.Machine_Name)) {
                    const bool ok = job_log->Append(*row);
                    // Said once per spell of failures, not once per row.
                    if (!ok && !job_log_failing)
                        Print_Error(QStringLiteral("cannot write the job log %1: %2")
                                        .arg(job_log->Path(), job_log->Error()));
                    if (ok && job_log_failing)
                        Print_Error(
                            QStringLiteral("the job log %1 is written again%2")
                                .arg(job_log->Path(), job_log->Recovery().isEmpty()
                                                          ? QString()
                                                          : QStringLiteral(": ") + job_log->Recovery()));
                    // Remembering the last result turns a run of failures into two messages: for
                    // fail, fail, success the first prints the error, the second nothing and the
                    // third the recovery.
                    job_log_failing = !ok;
                }
            }
            // Jobs are published under the controller's name, so an event without one is left out
            // here, though the dashboard below can still get it.
            if (mqtt && !event.Controller.isEmpty())
                if (const auto json = Job_Json(event, address, w.Machine_Name))
                    mqtt->Publish_Job(event.Controller, QJsonDocument(*json).toJson(QJsonDocument::Compact));
            if (web)
                if (const auto json = Job_Json(event, address, w.Machine_Name))
                    web->Model.Add_Job(*json);
            if (pusher)
                pusher->Post(event, Watch_Push_Context(w.Core->State(), w.Machine_Name));
        });
    }
    // Each start tells its first state.
    for (Watched& w : watched)
        w.Core->Start();

    // On a terminal the health figures move on even when nothing else does.
    QTimer refresh;
    // Counts the 250 ms ticks. Every fourth one redraws, 4 x 250 ms making one second; the others
    // only compare the size, so a resize is noticed within about 250 ms.
    int quarters = 0;
    if (table) {
        QObject::connect(&refresh, &QTimer::timeout, [&] {
            // Each second, and at once when the terminal's size changed.
            if (++quarters % 4 != 0 && Terminal_Size(stdout) == cells)
                return;
            for (Watched& w : watched)
                w.Last = w.Core->State();
            draw_table();
        });
        refresh.start(250);
    }

    // So do the dashboard's, every 2 s.
    QTimer web_refresh;
    if (web) {
        // Goes straight to the model rather than through changed, so these refreshes print no line
        // and publish nothing.
        QObject::connect(&web_refresh, &QTimer::timeout, [&] {
            for (Watched& w : watched)
                web->Model.Update(QString::fromStdString(w.Last.Address),
                                  State_Json(w.Core->State(), Utc_Now_Text(), w.Machine_Name));
        });
        web_refresh.start(2000);
    }

    // The open intervals reach the state log now and then, not only when they end.
    QTimer open_rows;
    if (state_log) {
        QObject::connect(&open_rows, &QTimer::timeout, [&] {
            const QDateTime now = QDateTime::currentDateTime();
            for (const Watched& w : watched)
                if (const auto open = w.Intervals.Current(now))
                    state_log->Write_Open(*open, QString::fromStdString(w.Core->Address()), w.Machine_Name);
        });
        open_rows.start(State_Log_Open_Row_Ms);
    }

    Stop_Signal stop;
    const int code = QCoreApplication::exec();
    // Stopped before the intervals are closed, so that no open row can follow a closing one.
    open_rows.stop();
    // The loop may have ended with a queued print still waiting; should that run later, it finds
    // the buffer empty and prints nothing.
    print_unprinted();
    refresh.stop();
    web_refresh.stop();

    // The controllers' last words while stopping are not news. Every receive thread is asked to
    // stop at once, so the end takes one receive time-out in all.
    for (Watched& w : watched) {
        w.Told.Cancel();
        w.Core->Begin_Stop();
    }
    for (Watched& w : watched) {
        w.Core->Stop();
        // Closes the interval still open, so that its time is not lost. This has to come before
        // the publisher is reset, since log_interval may still publish through it.
        log_interval(w, w.Intervals.Stop(QDateTime::currentDateTime()));
    }
    // The broker hears "offline" for each controller before the process ends.
    discovery.reset();
    mqtt.reset();
    return code;
}

} // namespace talvo::cli
