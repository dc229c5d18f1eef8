#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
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
#include "controller/Controller.h"
#include "publish/Mqtt_Publisher.h"

namespace talvo::cli {

namespace {

struct Watched {
    std::unique_ptr<Controller> Core;
    publish::Controller_State Last;
    bool Any = false;
    QString Published_Name;
};

} // namespace

int Run_Watch(const Options& options) {
    const bool table = !options.Json && Is_Terminal(stdout);
    std::unique_ptr<publish::Mqtt_Publisher> mqtt;
    if (!options.Mqtt.isEmpty()) {
        publish::Mqtt_Options mo;
        publish::Parse_Broker(options.Mqtt, mo.Host, mo.Port);
        mo.Prefix = options.Topic;
        mqtt = std::make_unique<publish::Mqtt_Publisher>(mo, [](const QString& text) { Print_Error(text); });
    }

    std::unique_ptr<Job_Log_File> job_log;
    bool job_log_failing = false;
    if (!options.Job_Log.isNull())
        job_log = std::make_unique<Job_Log_File>(options.Job_Log, Watch_Job_Log_Header());

    std::vector<Watched> watched(options.Addresses.size());
    int table_lines = 0;
    auto draw_table = [&] {
        // Drawn once every controller has a line.
        if (std::any_of(watched.begin(), watched.end(), [](const Watched& w) { return !w.Any; }))
            return;
        std::vector<publish::Controller_State> states;
        states.reserve(watched.size());
        for (const Watched& w : watched)
            states.push_back(w.Last);
        const QByteArray text = Watch_Table(states, table_lines);
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        std::fflush(stdout);
        table_lines = static_cast<int>(states.size());
    };

    auto changed = [&](Watched& w, const Controller_State& now) {
        const bool same = w.Any && publish::Same_State(now, w.Last);
        w.Last = now;
        w.Any = true;
        if (same)
            return;
        if (!table)
            Print_Out(QString::fromUtf8(publish::State_Json_Line(w.Last, publish::Utc_Now_Text())) +
                      QLatin1Char('\n'));
        if (mqtt && w.Last.Identified) {
            const QString name = Controller_Name(w.Last.Is_K5_Model, w.Last.Serial_Number);
            if (!w.Published_Name.isEmpty() && w.Published_Name != name)
                mqtt->Forget(w.Published_Name);
            w.Published_Name = name;
            mqtt->Publish_State(name, publish::State_Json_Line(w.Last, publish::Utc_Now_Text()),
                                w.Last.Online);
        }
        if (table)
            draw_table();
    };

    // Set when the loop has ended: the controllers' last words (stopping) are not news.
    bool ending = false;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        Watched& w = watched[i];
        w.Core = std::make_unique<Controller>();
        const std::string address = options.Addresses[i];
        Aim_At_Address(*w.Core, address);
        w.Core->Subscribe([&, address](const Controller_Event& event) {
            if (ending)
                return;
            if (event.Kind == Controller_Event_Kind::State_Changed) {
                changed(w, event.State);
                return;
            }
            if (event.Kind != Controller_Event_Kind::Machine)
                return;
            const Machine_Event& machine = event.Machine;
            if (job_log) {
                if (const auto row = Watch_Job_Log_Row(machine, address)) {
                    const bool ok = job_log->Append(*row);
                    // Said once per spell of failures, not once per row.
                    if (!ok && !job_log_failing)
                        Print_Error(QStringLiteral("cannot write the job log %1: %2")
                                        .arg(job_log->Path(), job_log->Error()));
                    job_log_failing = !ok;
                }
            }
            if (mqtt && !machine.Controller.isEmpty())
                if (const auto json = publish::Job_Json(machine, address))
                    mqtt->Publish_Job(machine.Controller,
                                      QJsonDocument(*json).toJson(QJsonDocument::Compact));
        });
    }
    // Each start tells its first state.
    for (Watched& w : watched)
        w.Core->Start();

    // On a terminal the health figures move on even when nothing else does.
    QTimer refresh;
    if (table) {
        QObject::connect(&refresh, &QTimer::timeout, [&] {
            for (Watched& w : watched)
                w.Last = w.Core->State();
            draw_table();
        });
        refresh.start(1000);
    }

    Stop_Signal stop;
    const int code = QCoreApplication::exec();
    refresh.stop();
    ending = true;

    // Every receive thread is asked to stop at once, so the end takes one receive time-out in all.
    for (Watched& w : watched) {
        w.Core->View.Poll_Timer.stop();
        w.Core->View.Watchdog_Timer.stop();
    }
    {
        std::vector<std::thread> stoppers;
        stoppers.reserve(watched.size());
        for (Watched& w : watched)
            stoppers.emplace_back([&w] { w.Core->Controller_Link.Stop_Server_Thread(); });
        for (auto& t : stoppers)
            t.join();
    }
    for (Watched& w : watched)
        w.Core->Stop();
    // The broker hears "offline" for each controller before the process ends.
    mqtt.reset();
    return code;
}

} // namespace talvo::cli
