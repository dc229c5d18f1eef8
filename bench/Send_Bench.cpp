// `talvo send` against the simulated controller on loopback, next to the stop-and-wait limit
// measured in the same run; then with every reply of the controller 1 ms late, next to
// 1449 bytes per (1 ms + the loopback round trip); then 5 ms late, where the sender should sleep
// rather than watch for its acknowledgements. Each line gives the processor time `talvo` used.
// Usage: send_bench <path to talvo> [--mb N]
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Bench_Support.h"
#include "link/Command_Codes.h"
#include "sim/Controller_Simulator.h"
#include "sim/Usb_Drive.h"
#include "transfer/Transfer_Protocol.h"

using namespace talvo;
using namespace talvo::bench;

namespace {

struct Send_Result {
    double MBps = 0;
    double Cpu_Share = 0; // of one core, over the whole run of `talvo send`
    bool Identical = false;
    int Exit_Code = -1;
};

// One `talvo send`; the rate counts from the header leaving to the last chunk's acknowledgement,
// so the connection before it is left out.
Send_Result Send_Once(const QString& talvo, const QString& path, int64_t size, uint64_t hash, int delay_ms,
                      const QString& drive_root) {
    sim::Controller_Simulator controller;
    Send_Result r;
    if (!controller.Start_On_Free_Loopback())
        return r;
    sim::Usb_Drive drive(controller, std::filesystem::path(drive_root.toStdString()));
    drive.Set_Keep_Data(false);
    sim::Sim_Faults faults;
    faults.Delay_Ms = delay_ms;
    controller.Set_Faults(faults);
    QProcess send;
    const double cpu_before = Linux_Ended_Children_Cpu_Seconds();
    const auto started = Steady::now();
    send.start(talvo, {"send", QString::fromStdString(controller.Address()), path});
    send.waitForFinished(600000);
    r.Cpu_Share = (Linux_Ended_Children_Cpu_Seconds() - cpu_before) / Seconds_Since(started);
    r.Exit_Code = send.exitCode();
    const auto headers = controller.Requests_Of(Cmd_Transfer_Header);
    const auto chunks = controller.Requests_Of(Cmd_File_Chunk);
    if (headers.empty() || chunks.empty())
        return r;
    // The last chunk was acknowledged one reply later; its delay is counted as well.
    const double seconds =
        std::chrono::duration<double>(chunks.back().Time - headers.front().Time).count() + delay_ms / 1000.0;
    r.MBps = static_cast<double>(size) / seconds / 1e6;
    const auto file = drive.Last_File();
    r.Identical = file.Complete && file.Bytes_Written == size && file.Hash == hash;
    return r;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: send_bench <talvo> [--mb N]\n");
        return 2;
    }
    const QString talvo = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    int64_t mb = 16;
    for (int i = 2; i < argc; ++i)
        if (std::string(argv[i]) == "--mb" && i + 1 < argc)
            mb = std::stoll(argv[++i]);
    QTemporaryDir dir;
    const QString drive_root = dir.filePath("usb");
    const int64_t size = mb << 20;
    const QString path = dir.filePath("bench.nc");
    const uint64_t hash = Make_File(path, size);

    // The machine is shared: the limit and the program are measured in turns, three times each.
    std::vector<double> limit;
    std::vector<double> sent;
    std::vector<double> cpu;
    bool all_good = true;
    for (int round = 0; round < 3; ++round) {
        limit.push_back(Stop_And_Wait_MBps(size));
        const Send_Result r = Send_Once(talvo, path, size, hash, 0, drive_root);
        all_good = all_good && r.Identical && r.Exit_Code == 0;
        sent.push_back(r.MBps);
        cpu.push_back(r.Cpu_Share);
    }
    const double limit_median = Median(limit);
    const double sent_median = Median(sent);
    std::printf("stop-and-wait limit (1460 B out, 8 B back), %lld MB: %.1f MB/s (median of 3)\n",
                static_cast<long long>(mb), limit_median);
    std::printf("talvo send, %lld MB: %.1f MB/s (median of 3) = %.2f x the limit (target at least 0.5); "
                "%.0f %% of one core%s\n",
                static_cast<long long>(mb), sent_median, sent_median / limit_median, Median(cpu) * 100,
                all_good ? "" : "; A TRANSFER FAILED");

    // Replies late: the round trip is the delay plus the loopback's own. At 1 ms the sender still
    // watches for its acknowledgements awake; at 5 ms it waits for them asleep.
    const double round_trip_s = Chunk_Payload_Max / (limit_median * 1e6);
    const auto late_run = [&](int delay_ms, int64_t bytes, const char* target) {
        const int64_t n = std::min<int64_t>(size, bytes);
        const QString late_path = dir.filePath(QStringLiteral("late%1.nc").arg(delay_ms));
        const uint64_t late_hash = Make_File(late_path, n);
        const double expected = Chunk_Payload_Max / (delay_ms / 1000.0 + round_trip_s) / 1e6;
        const Send_Result r = Send_Once(talvo, late_path, n, late_hash, delay_ms, drive_root);
        const bool good = r.Identical && r.Exit_Code == 0;
        std::printf(
            "talvo send with replies %d ms late, %lld KB: %.3f MB/s = %.2f x 1449 B per (%d ms + %.1f us)"
            "%s; %.1f %% of one core%s\n",
            delay_ms, static_cast<long long>(n >> 10), r.MBps, r.MBps / expected, delay_ms,
            round_trip_s * 1e6, target, r.Cpu_Share * 100, good ? "" : "; THE TRANSFER FAILED");
        return good;
    };
    const bool slow_good = late_run(1, int64_t{2} << 20, " (target at least 0.9)");
    const bool slower_good = late_run(5, int64_t{256} << 10, "");
    return all_good && slow_good && slower_good ? 0 : 1;
}
