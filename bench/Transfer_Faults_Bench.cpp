// Sends a 2 MB file through the real send worker, with its real timing (2 ms polls, 200 ms
// resend), to the simulated controller on loopback under each network fault, and prints per fault
// the time, the chunk sends per chunk and whether the file arrived identical. The faults touch the
// chunk acknowledgements only, so that the header always gets through. The simulated controller
// takes 1 ms to write each chunk (--drive-ms), so that it answers every copy on its own.
// Usage: transfer_faults_bench [--kb N] [--drive-ms N] [--only TEXT (faults whose name holds it)]
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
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
using namespace std::chrono_literals;
using talvo::bench::Make_File;
using talvo::bench::Steady;

namespace {

// Measures how the send worker copes with lost, repeated, reordered and late acknowledgements. Run
// builds a new simulator, drive, link and worker for each case, sends one file and gathers the
// figures from the drive, the simulator and the status into a Run_Result. main first sends the
// file with no fault to learn the time per chunk, then runs the table of cases and sets each lossy
// one beside a time worked out from that figure.
struct Run_Result {
    double Seconds = 0;
    int Chunks = 0;
    int Sends = 0;
    int Dropped = 0;
    int Held = 0;
    bool Identical = false;
    int32_t Code = 0;
    double Sends_Per_Chunk() const { return Chunks ? static_cast<double>(Sends) / Chunks : 0; }
};

// One transfer on a fresh simulator, link and worker, as the program runs them.
Run_Result Run(const QString& path, int64_t size, uint64_t hash, const sim::Sim_Faults& faults,
               const QString& drive_root, int drive_ms) {
    // If no loopback address is free, this goes back with its defaults: no chunks and Identical
    // false.
    Run_Result r;
    sim::Controller_Simulator sim;
    if (!sim.Start_On_Free_Loopback()) {
        std::fprintf(stderr, "simulator: no loopback address\n");
        return r;
    }
    sim::Usb_Drive drive(sim, std::filesystem::path(drive_root.toStdString()));
    drive.Set_Keep_Data(false);
    // The write time belongs to the drive and applies to each case, the clean one too. The network
    // faults are set on the simulator instead, further down.
    drive.Set_Faults({.Ack_Delay_Ms = drive_ms});
    Link controller;
    TALVO_Status_Structure status;
    Reply_Decoder decoder(status);
    Transfer_Shared shared;
    controller.Network.Controller_IP = sim.Address();
    controller.Start_Server_Thread(decoder);
    // The identity request must wait for the server thread, which takes in the reply that the next
    // loop waits for.
    while (!controller.Server_Thread_Running)
        std::this_thread::sleep_for(1ms);
    controller.Open_Send_Endpoint(sim.Address());
    Send_Identity_Request(controller);
    while (status.Comm_State != Identified)
        std::this_thread::sleep_for(1ms);
    status.Comm_State = Polling;
    // Set only after the identity exchange, so that connecting goes the same way in each case.
    sim.Set_Faults(faults);

    Transfer_Job job{path, QFileInfo(path).fileName().toStdString(), "BENCH"};
    const auto start = Steady::now();
    {
        // The inner block destroys the worker before the clock and the results are read. The time
        // therefore covers its start and its end, and up to about 5 ms between two looks at
        // Finished.
        Send_NC_File_Thread_Class worker(controller, status, shared, job);
        worker.Start();
        while (!worker.Finished())
            std::this_thread::sleep_for(5ms);
    }
    r.Seconds = std::chrono::duration<double>(Steady::now() - start).count();
    r.Code = status.Transfer_Error;
    // Rounds up, so that a last partly filled chunk counts: one byte more than a full chunk makes
    // 2.
    r.Chunks = static_cast<int>((size + Chunk_Payload_Max - 1) / Chunk_Payload_Max);
    // Counted where the chunks arrive, so each copy that the worker sends again raises it. Above
    // 1.0 per chunk means resends.
    r.Sends = drive.Chunks_Seen();
    r.Dropped = sim.Replies_Dropped();
    r.Held = sim.Replies_Held();
    const auto file = drive.Last_File();
    r.Identical = r.Code == 0 && file.Complete && file.Bytes_Written == size && file.Hash == hash;
    controller.Stop_Server_Thread();
    return r;
}

// Builds the faults of one case. The reply type is set before the callback runs, so a case names
// only what it changes, and an empty callback gives the clean run.
sim::Sim_Faults Faults(const std::function<void(sim::Sim_Faults&)>& set) {
    sim::Sim_Faults f;
    f.Only_Reply_Type = 11;
    set(f);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int64_t kb = 2048;
    int drive_ms = 1;
    std::string only;
    // An option that lacks its value, or is unknown, is passed over without a message and the
    // default stays.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--kb" && i + 1 < argc)
            kb = std::stoll(argv[++i]);
        else if (a == "--drive-ms" && i + 1 < argc)
            drive_ms = std::stoi(argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
    }
    QTemporaryDir dir;
    const QString drive_root = dir.filePath("usb");
    QDir().mkpath(drive_root);
    const int64_t size = kb * 1024;
    const int64_t small = 256 * 1024;
    const QString path = dir.filePath("bench.nc");
    const QString small_path = dir.filePath("small.nc");
    const uint64_t hash = Make_File(path, size);
    const uint64_t small_hash = Make_File(small_path, small);

    std::printf("2 ms polls, 200 ms resend, the drive takes %d ms per chunk\n", drive_ms);
    std::printf("%-36s %7s %9s %8s %9s %s\n", "fault (chunk acknowledgements)", "size", "time s", "sends/ch",
                "identical", "notes");
    const auto print = [](const char* name, int64_t bytes, const Run_Result& r, const std::string& note) {
        std::printf("%-36s %6lldK %9.2f %8.3f %9s %s\n", name, static_cast<long long>(bytes / 1024),
                    r.Seconds, r.Sends_Per_Chunk(), r.Identical ? "yes" : "NO", note.c_str());
        std::fflush(stdout);
    };

    // Runs even when --only leaves out all the cases, because the bound for lost replies needs its
    // time per chunk.
    const Run_Result clean = Run(path, size, hash, Faults([](auto&) {}), drive_root, drive_ms);
    // In seconds. A clean run of 3 s over 1500 chunks gives 0.002, printed as 2.000 ms.
    const double round_trip = clean.Seconds / clean.Chunks;
    print("clean", size, clean,
          "round trip " + std::to_string(round_trip * 1000).substr(0, 5) + " ms per chunk");

    const struct {
        const char* Name;
        sim::Sim_Faults Faults;
        bool Small_Too;
    } cases[] = {
        {"5 % of replies lost", Faults([](auto& f) { f.Drop_Percent = 5; }), false},
        {"20 % of replies lost", Faults([](auto& f) { f.Drop_Percent = 20; }), false},
        {"every reply duplicated", Faults([](auto& f) { f.Duplicate_Replies = true; }), true},
        {"20 % of replies duplicated", Faults([](auto& f) { f.Duplicate_Percent = 20; }), false},
        {"5 % reordered (held behind next)", Faults([](auto& f) { f.Reorder_Percent = 5; }), false},
        {"20 % reordered (held behind next)", Faults([](auto& f) { f.Reorder_Percent = 20; }), false},
        {"0-5 ms jitter", Faults([](auto& f) { f.Jitter_Max_Ms = 5; }), false},
        {"20 % lost, every reply duplicated", Faults([](auto& f) {
             f.Drop_Percent = 20;
             f.Duplicate_Replies = true;
         }),
         false},
    };
    for (const auto& c : cases) {
        // Without --only the text is empty, which is found in each name, so all the cases run.
        if (std::string(c.Name).find(only) == std::string::npos)
            continue;
        // These cases run twice, first with the 256 KiB file and then with the full one, to show
        // whether the sends per chunk depend on the file's length.
        if (c.Small_Too) {
            const Run_Result r = Run(small_path, small, small_hash, c.Faults, drive_root, drive_ms);
            print(c.Name, small, r, "");
        }
        const Run_Result r = Run(path, size, hash, c.Faults, drive_root, drive_ms);
        std::string note;
        // Example: 1500 chunks at 0.002 s and 75 lost replies give 1.3 x (3 + 15) = 23.4 s. The
        // figure is only printed next to the measured time; nothing is failed by it.
        if (r.Dropped > 0) {
            // Each lost acknowledgement costs one 200 ms resend on top of the clean round trips.
            const double bound = 1.3 * (r.Chunks * round_trip + r.Dropped * 0.2);
            note = std::to_string(r.Dropped) +
                   " lost; 1.3 x (chunks x rtt + lost x 200 ms) = " + std::to_string(bound).substr(0, 6) +
                   " s";
        }
        if (r.Held > 0)
            note += std::to_string(r.Held) + " held back";
        print(c.Name, size, r, note);
    }
    // The result is the table itself. A transfer that failed shows as NO in the identical column
    // and leaves the exit code at 0.
    return 0;
}
