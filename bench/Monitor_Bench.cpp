// The whole program connected to the simulated controller for a while: CPU time used after
// start-up, and peak resident memory. Usage: monitor_bench <path to talvo-link> [seconds, default 60]
// Reads the process figures from /proc, so it runs on Linux only.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/Bench_Support.h"
#include "settings/Settings.h"
#include "sim/Controller_Simulator.h"

using namespace talvo;
using namespace talvo::bench;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: monitor_bench <talvo-link> [seconds]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;

    sim::Controller_Simulator controller;
    if (!controller.Start_On_Free_Loopback()) {
        std::fprintf(stderr, "no loopback address free for the simulator\n");
        return 1;
    }
    controller.Start_Job({std::chrono::seconds(seconds * 2 + 20), "BENCH.NC"});

    // A working folder whose settings start the program connected to the simulator.
    QTemporaryDir dir;
    if (!Write_Connected_Settings(dir.filePath(Settings_File::File_Name), controller.Address())) {
        std::fprintf(stderr, "cannot write the settings file\n");
        return 1;
    }

    QProcess program;
    program.setWorkingDirectory(dir.path());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath(), {});
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", argv[1]);
        return 1;
    }
    // Start-up (splash, artwork) is left out: the figure is the steady cost of watching.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const Process_Figures start = Linux_Process_Figures(program.processId());
    controller.Clear_Requests();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Process_Figures f = Linux_Process_Figures(program.processId());
    f.Cpu_Seconds -= start.Cpu_Seconds;
    const auto status_requests = controller.Requests_Of(1).size();
    program.kill();
    program.waitForFinished();

    const double cpu_percent = 100.0 * f.Cpu_Seconds / seconds;
    std::printf("connected for %d s: %zu status requests answered\n", seconds, status_requests);
    std::printf("CPU time: %.2f s (%.2f %% of one core; target below 0.5 %%)\n", f.Cpu_Seconds, cpu_percent);
    std::printf("peak resident memory: %.1f MB (target below 60 MB)\n",
                static_cast<double>(f.Peak_Resident_Kb) / 1024.0);
    return status_requests > 0 ? 0 : 1;
}
