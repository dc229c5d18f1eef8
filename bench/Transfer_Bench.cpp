// Sends files to the simulated controller over loopback and reports, side by side:
//   - the stop-and-wait limit: 1460-byte datagrams answered with 8 bytes, one at a time;
//   - the 2 ms polling wait (sleeping between looks at Reply_Received);
//   - the send worker as the program runs it (woken by each accepted reply);
//   - the growth of the peak resident size while a 1 GB file is sent.
// Usage: transfer_bench [--mb N] [--skip-gb] [--real-loss]
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "bench/Bench_Support.h"
#include "link/Link.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Requests.h"
#include "sim/Controller_Simulator.h"
#include "sim/Usb_Drive.h"
#include "transfer/Send_NC_File_Thread.h"
#include "transfer/Transfer_Protocol.h"

using namespace talvo;
using namespace talvo::bench;
using namespace std::chrono_literals;

namespace {

struct Setup {
    explicit Setup(Link_Timing timing, const QString& drive_root) : Controller(timing) {
        if (!Sim.Start_On_Free_Loopback())
            std::fprintf(stderr, "simulator: no loopback address\n");
        Drive = std::make_unique<sim::Usb_Drive>(Sim, std::filesystem::path(drive_root.toStdString()));
        Controller.Network.Controller_IP = Sim.Address();
        Controller.Start_Server_Thread(Decoder);
        while (!Controller.Server_Thread_Running)
            std::this_thread::sleep_for(1ms);
        Controller.Open_Send_Endpoint(Sim.Address());
        Send_Identity_Request(Controller);
        while (Status.Comm_State != Identified)
            std::this_thread::sleep_for(1ms);
        Status.Comm_State = Polling;
    }
    ~Setup() {
        Drive.reset();
        Controller.Stop_Server_Thread();
    }

    sim::Controller_Simulator Sim;
    std::unique_ptr<sim::Usb_Drive> Drive;
    Link Controller;
    TALVO_Status_Structure Status;
    Reply_Decoder Decoder{Status};
    Transfer_Shared Shared;
};

struct Run_Result {
    double MBps = 0;
    bool Identical = false;
    int32_t Code = 0;
    long Peak_Growth_Kib = 0;
};

Run_Result Run_Worker(Setup& s, const QString& path, int64_t size, uint64_t hash, Transfer_Timing timing) {
    Transfer_Job job{path, QFileInfo(path).fileName().toStdString(), "BENCH"};
    const long peak_before = Peak_Rss_Kib();
    const auto start = Steady::now();
    {
        Send_NC_File_Thread_Class worker(s.Controller, s.Status, s.Shared, job, timing);
        worker.Start();
        while (!worker.Finished())
            std::this_thread::sleep_for(10ms);
    }
    Run_Result r;
    r.MBps = static_cast<double>(size) / Seconds_Since(start) / 1e6;
    r.Code = s.Status.Transfer_Error;
    const auto file = s.Drive->Last_File();
    r.Identical = file.Complete && file.Bytes_Written == size && file.Hash == hash;
    r.Peak_Growth_Kib = Peak_Rss_Kib() - peak_before;
    s.Status.Comm_State = Polling;
    return r;
}

// The waiting scheme without wake-ups: look at Reply_Received, sleep 2 ms, look again.
double Polling_Scheme_MBps(Setup& s, int64_t size) {
    std::vector<uint8_t> payload(Chunk_Payload_Max, 0x33);
    // A header first, so that the drive takes the chunks.
    s.Controller.Reply_Received = false;
    s.Controller.Send(*Transfer_Header_Request(static_cast<int32_t>(size), "BENCH", "poll.nc"));
    while (!s.Controller.Reply_Received)
        std::this_thread::sleep_for(2ms);
    const auto start = Steady::now();
    const int64_t chunks = size / Chunk_Payload_Max;
    for (int32_t n = 0; n < chunks; ++n) {
        s.Controller.Reply_Received = false;
        s.Controller.Send(*File_Chunk_Request(n, payload));
        while (!s.Controller.Reply_Received)
            std::this_thread::sleep_for(2ms);
    }
    return static_cast<double>(chunks * Chunk_Payload_Max) / Seconds_Since(start) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int64_t mb = 24;
    bool gb = true;
    bool real_loss = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc)
            mb = std::stoll(argv[++i]);
        else if (a == "--skip-gb")
            gb = false;
        else if (a == "--real-loss")
            real_loss = true;
    }
    QTemporaryDir dir;
    const QString drive_root = dir.filePath("usb");
    QDir().mkpath(drive_root);

    // Memory first, so that the peak of the other runs does not hide its growth.
    if (gb) {
        // A 64 MiB run first takes the fixed costs (thread stacks, allocator arenas, buffers); the
        // 1 GiB run after it shows whether anything grows with the file.
        Link_Timing fast;
        fast.Receive_Pause_Ms = 0;
        Setup s(fast, drive_root);
        s.Drive->Set_Keep_Data(false);
        s.Drive->Set_Forget_Requests(true);
        for (const int64_t size : {int64_t{64} << 20, int64_t{1} << 30}) {
            const QString path = dir.filePath("memory.nc");
            const uint64_t hash = Make_File(path, size);
            const auto r = Run_Worker(s, path, size, hash, {});
            std::printf(
                "%lld MiB file: %.1f MB/s, identical %s, code %d, peak RSS growth %ld KiB (peak %ld KiB)\n",
                static_cast<long long>(size >> 20), r.MBps, r.Identical ? "yes" : "NO", r.Code,
                r.Peak_Growth_Kib, Peak_Rss_Kib());
            QFile::remove(path);
        }
    }

    const int64_t size = mb << 20;
    const QString path = dir.filePath("bench.nc");
    const uint64_t hash = Make_File(path, size);

    {
        Setup s({}, drive_root);
        s.Drive->Set_Keep_Data(false);
        s.Drive->Set_Forget_Requests(true);
        std::printf("2 ms polling wait (4 MB): %.2f MB/s\n",
                    Polling_Scheme_MBps(s, std::min<int64_t>(size, int64_t{4} << 20)));
    }
    {
        Setup s({}, drive_root);
        const auto r = Run_Worker(s, path, size, hash, {});
        std::printf(
            "send worker as configured (receive pause 1 ms), %lld MB: %.2f MB/s, identical %s, code %d\n",
            static_cast<long long>(mb), r.MBps, r.Identical ? "yes" : "NO", r.Code);
    }
    // The machine is shared: the limit and the worker are measured in turns, three times each.
    std::vector<double> limit;
    std::vector<double> worker;
    Link_Timing no_pause;
    no_pause.Receive_Pause_Ms = 0;
    for (int round = 0; round < 3; ++round) {
        limit.push_back(Stop_And_Wait_MBps(size));
        Setup s(no_pause, drive_root);
        const auto r = Run_Worker(s, path, size, hash, {});
        if (!r.Identical || r.Code != 0)
            std::printf("round %d: transfer failed (code %d)\n", round, r.Code);
        worker.push_back(r.MBps);
    }
    std::sort(limit.begin(), limit.end());
    std::sort(worker.begin(), worker.end());
    std::printf("stop-and-wait limit (1460 B out, 8 B back): %.1f / %.1f / %.1f MB/s (min / median / max)\n",
                limit[0], limit[1], limit[2]);
    std::printf(
        "send worker, receive pause 0 ms, %lld MB: %.1f / %.1f / %.1f MB/s; median %.0f %% of the limit\n",
        static_cast<long long>(mb), worker[0], worker[1], worker[2], 100.0 * worker[1] / limit[1]);
    if (real_loss) {
        // 5 MB with a fifth of the chunks and of the acknowledgements lost, at the real 200 ms resend.
        const int64_t loss_size = 5 << 20;
        const QString loss_path = dir.filePath("loss.nc");
        const uint64_t loss_hash = Make_File(loss_path, loss_size);
        Setup s({}, drive_root);
        s.Drive->Set_Faults({.Lose_Ack_Percent = 20, .Lose_Chunk_Percent = 20});
        const auto r = Run_Worker(s, loss_path, loss_size, loss_hash, {});
        std::printf("5 MB with 20 %% loss, real timing: %.3f MB/s, identical %s, code %d\n", r.MBps,
                    r.Identical ? "yes" : "NO", r.Code);
    }
    return 0;
}
