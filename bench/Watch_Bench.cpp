// `talvo watch` on many simulated controllers for a while: CPU time of the watch process after
// start-up, and its peak resident memory. Every controller runs jobs, so its state keeps changing.
// Usage: watch_bench <path to talvo> [controllers, default 50] [seconds, default 60] [idle]
// With "idle" no controller runs a job: the cost of polling alone.
// Reads the process figures from /proc, so it runs on Linux only.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bench/Bench_Support.h"
#include "link/Command_Codes.h"
#include "sim/Controller_Simulator.h"

using namespace talvo;
using namespace talvo::bench;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: watch_bench <talvo> [controllers] [seconds]\n");
        return 2;
    }
    const int count = argc > 2 ? std::atoi(argv[2]) : 50;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    const bool idle = argc > 4 && QByteArray(argv[4]) == "idle";

    std::vector<std::unique_ptr<sim::Controller_Simulator>> controllers;
    QStringList args = {"watch", "--json"};
    for (int i = 0; i < count; ++i) {
        auto c = std::make_unique<sim::Controller_Simulator>();
        if (!c->Start_On_Free_Loopback()) {
            std::fprintf(stderr, "no loopback address free for controller %d\n", i);
            return 1;
        }
        c->Set_Identity({1000 + i, 2.5f, "BENCH"});
        // Jobs of different lengths: progress, job time and state change all the time.
        if (!idle)
            c->Start_Job({std::chrono::seconds(20 + i % 17), "BENCH.NC"});
        args << QString::fromStdString(c->Address());
        controllers.push_back(std::move(c));
    }

    QProcess watch;
    // The JSON lines are read and counted, as a log collector would.
    watch.start(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(), args);
    if (!watch.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 1;
    }
    qint64 lines = 0;
    auto drain = [&](std::chrono::seconds span) {
        const auto end = Steady::now() + span;
        while (Steady::now() < end) {
            watch.waitForReadyRead(100);
            lines += watch.readAllStandardOutput().count('\n');
            for (auto& c : controllers)
                if (!idle && c->Machine().Machine_State != 2)
                    c->Start_Job({std::chrono::seconds(20), "BENCH.NC"});
        }
    };
    // Start-up (connecting every controller) is left out: the figure is the steady cost of watching.
    drain(std::chrono::seconds(5));
    const Process_Figures start = Linux_Process_Figures(watch.processId());
    for (auto& c : controllers)
        c->Clear_Requests();
    const qint64 lines_before = lines;
    drain(std::chrono::seconds(seconds));
    Process_Figures f = Linux_Process_Figures(watch.processId());
    f.Cpu_Seconds -= start.Cpu_Seconds;
    std::size_t status_requests = 0;
    std::size_t silent = 0;
    for (auto& c : controllers) {
        const auto n = c->Requests_Of(Cmd_Status_Request).size();
        status_requests += n;
        silent += n == 0 ? 1 : 0;
    }
    watch.terminate();
    const auto stop_start = Steady::now();
    watch.waitForFinished(10000);
    const double stop_seconds = Seconds_Since(stop_start);

    const double cpu_percent = 100.0 * f.Cpu_Seconds / seconds;
    std::printf("%d controllers watched for %d s: %zu status requests (%.1f per controller per second), "
                "%zu never polled, %lld JSON lines\n",
                count, seconds, status_requests, static_cast<double>(status_requests) / count / seconds,
                silent, static_cast<long long>(lines - lines_before));
    std::printf("CPU time: %.2f s (%.2f %% of one core; target below 3 %%)\n", f.Cpu_Seconds, cpu_percent);
    std::printf("peak resident memory: %.1f MB (target below 50 MB)\n",
                static_cast<double>(f.Peak_Resident_Kb) / 1024.0);
    std::printf("ended %.2f s after SIGTERM, exit code %d\n", stop_seconds, watch.exitCode());
    return silent == 0 ? 0 : 1;
}
