// Start-up time and resident memory of the window program at device pixel ratio 1 and 2, on a
// private Xvfb display and session bus, connected to the simulated controller on loopback.
//   startup_bench <path to talvo-link> [runs per scale, default 5]
// Start-up time: from starting the process to the first top-level window that is mapped and shows
// its picture. Memory: resident size (and peak) once the main window is up and polling.
// X11 and /proc, so it runs on Linux only.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/Bench_Support.h"
#include "bench/X11_Window_Watch.h"
#include "settings/Settings.h"
#include "sim/Controller_Simulator.h"

using namespace talvo;
using namespace talvo::bench;

namespace {

// A helper process (the display, the bus) that prints one line when ready and ends with the bench.
class Helper {
  public:
    ~Helper() {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            if (!Process.waitForFinished(5000))
                Process.kill();
            Process.waitForFinished(5000);
        }
    }
    QString Start(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment) {
        Process.setProcessEnvironment(environment);
        Process.start(program, arguments);
        if (!Process.waitForStarted(10000))
            return {};
        QByteArray out;
        while (!out.contains('\n') && Process.waitForReadyRead(10000))
            out += Process.readAllStandardOutput();
        return QString::fromLocal8Bit(out).section(QLatin1Char('\n'), 0, 0).trimmed();
    }
    QProcess Process;
};

void Stop(QProcess& program) {
    program.kill();
    program.waitForFinished(5000);
}

long Resident_Kb(long long pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Processor time of all the program's threads so far, and time they spent ready but waiting for a
// processor, in ms (the scheduler's figures in /proc; on a busy machine the second explains much).
struct Scheduler_Figures {
    double Cpu_Ms = 0;
    double Waiting_Ms = 0;
};
Scheduler_Figures Scheduler_Figures_Of(long long pid) {
    Scheduler_Figures f;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = file.readAll().split(' ');
        f.Cpu_Ms += fields.value(0).toDouble() / 1e6;
        f.Waiting_Ms += fields.value(1).toDouble() / 1e6;
    }
    return f;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench <talvo-link> [runs]\n");
        return 2;
    }
    const QString program_path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (xvfb.isEmpty() || bus.isEmpty()) {
        std::fprintf(stderr, "needs Xvfb and dbus-daemon (scripts/install-deps.sh)\n");
        return 1;
    }

    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // -br: a black root, so a window shows up only once it is painted.
    Helper display;
    const QString display_number = display.Start(
        xvfb, {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-br", "-nolisten", "tcp"}, environment);
    if (display_number.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display_number);
    Helper session_bus;
    const QString address =
        session_bus.Start(bus, {"--session", "--nofork", "--print-address=1"}, environment);
    if (address.isEmpty()) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

    X11_Window_Watch watch(environment.value(QStringLiteral("DISPLAY")).toStdString());
    if (!watch.Ok()) {
        std::fprintf(stderr, "cannot watch the display\n");
        return 1;
    }

    sim::Controller_Simulator controller;
    if (!controller.Start_On_Free_Loopback()) {
        std::fprintf(stderr, "no loopback address free for the simulator\n");
        return 1;
    }
    // Settings of a user who ended the last run connected: the splash, then the main window polling.
    QTemporaryDir work;
    if (!Write_Connected_Settings(work.filePath(Settings_File::File_Name), controller.Address())) {
        std::fprintf(stderr, "cannot write the settings file\n");
        return 1;
    }

    bool all_ok = true;
    for (const char* scale : {"1", "2"}) {
        QProcessEnvironment scaled = environment;
        scaled.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        std::vector<double> times;
        std::vector<double> cpu;
        std::vector<double> waiting;
        for (int run = 0; run <= runs; ++run) {
            QProcess program;
            program.setWorkingDirectory(work.path());
            program.setProcessEnvironment(scaled);
            watch.Reset();
            const auto start = Steady::now();
            program.start(program_path, {});
            const bool shown =
                program.waitForStarted() && watch.Wait_For_Painted_Window(std::chrono::seconds(20));
            const double ms = Seconds_Since(start) * 1000.0;
            if (!shown) {
                std::fprintf(stderr, "scale %s: no window appeared\n", scale);
                all_ok = false;
                Stop(program);
                break;
            }
            if (run < runs) {
                times.push_back(ms);
                const Scheduler_Figures f = Scheduler_Figures_Of(program.processId());
                cpu.push_back(f.Cpu_Ms);
                waiting.push_back(f.Waiting_Ms);
                Stop(program);
                continue;
            }
            // One more start for the memory: the splash's 3 s, then the main window polling (later
            // on a busy machine).
            controller.Clear_Requests();
            const auto started = Steady::now();
            while (Seconds_Since(started) < 30 &&
                   (Seconds_Since(started) < 5 || controller.Requests_Of(1).empty()))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::this_thread::sleep_for(std::chrono::seconds(3));
            const long resident = Resident_Kb(program.processId());
            const long peak = Linux_Process_Figures(program.processId()).Peak_Resident_Kb;
            const bool connected = !controller.Requests_Of(1).empty();
            Stop(program);
            std::printf("scale %s: first window ", scale);
            for (double t : times)
                std::printf("%.0f ", t);
            std::printf("ms, median %.0f ms (target 200 ms); of it, median processor time %.0f ms and "
                        "waiting for a processor %.0f ms\n",
                        Median(times), Median(cpu), Median(waiting));
            std::printf("scale %s: resident memory while connected %.1f MB, peak %.1f MB (target 60 MB)%s\n",
                        scale, static_cast<double>(resident) / 1024.0, static_cast<double>(peak) / 1024.0,
                        connected ? "" : " -- NOT CONNECTED");
            all_ok = all_ok && connected;
        }
    }
    return all_ok ? 0 : 1;
}
