// talvo-sim: a simulated TALVO controller on a loopback address, for demos and manual testing.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <filesystem>

#include "link/Recording_Format.h"
#include "sim/Controller_Replay.h"
#include "sim/Controller_Simulator.h"
#include "sim/Scenario.h"
#include "sim/Tool_Table.h"
#include "sim/Usb_Drive.h"

using namespace talvo::sim;

namespace {

// The handler only sets this flag, because calling into Qt or stdio is not allowed inside a signal
// handler. The timers below poll it and leave the event loop from normal code.
volatile std::sig_atomic_t Stop_Signal = 0;
void On_Signal(int) {
    Stop_Signal = 1;
}

// --replay: plays a recording until its end (or for ever with --loop). Exit 0 once played,
// 1 when the address cannot be bound or nothing can be played, 2 for a bad speed.
int Run_Replay(QCoreApplication& app, const std::string& ip, const QString& file, const QString& speed_text,
               bool loop) {
    bool speed_ok = false;
    // Text that is no number leaves speed_ok false, so it is refused together with values outside
    // the range.
    const double speed = speed_text.toDouble(&speed_ok);
    if (!speed_ok || speed < 0.01 || speed > 1000) {
        std::fprintf(stderr, "talvo-sim: --speed wants a factor from 0.01 to 1000, for example 10\n");
        return 2;
    }
    // Read as it is played: a recording of any size takes the memory of a minute of it.
    auto source = std::make_unique<Recording_File_Source>(file.toStdString());
    // Taken before the move below: the move hands over the pointer and not the object, so this
    // reference still reaches the source while the replay holds it.
    const Recording_File_Source& read = *source;
    Controller_Simulator sim;
    Controller_Replay replay(sim, std::move(source), {speed, loop});
    // The good part is still played: a recording cut off by a crash is what a bug report carries.
    for (const std::string& problem : read.Problems())
        std::fprintf(stderr, "talvo-sim: %s\n", problem.c_str());
    if (replay.Capped_Delays() > 0)
        std::fprintf(stderr,
                     "talvo-sim: %zu replies were recorded more than %d s after their request; "
                     "they are sent %d s after it\n",
                     replay.Capped_Delays(), static_cast<int>(Longest_Reply_Delay_Us / 1000000),
                     static_cast<int>(Longest_Reply_Delay_Us / 1000000));
    // Checked before Start, so an empty or unreadable recording never occupies the address.
    if (replay.Recorded_Requests() == 0) {
        std::fprintf(stderr, "talvo-sim: %s holds no request to answer; nothing to play\n",
                     file.toLocal8Bit().constData());
        return 1;
    }
    if (!sim.Start(ip)) {
        std::fprintf(stderr, "talvo-sim: cannot listen on %s:65535 (in use?)\n", ip.c_str());
        return 1;
    }
    std::printf("talvo-sim: replaying %s (%zu requests) on %s:65535 at speed %g%s (Ctrl+C to stop)\n",
                file.toLocal8Bit().constData(), replay.Recorded_Requests(), ip.c_str(), speed,
                loop ? ", in a loop" : "");
    // Stdout is buffered in full when it goes to a pipe or a file; without the flush, a program
    // waiting for this line would not see it.
    std::fflush(stdout);
    std::signal(SIGINT, On_Signal);
    std::signal(SIGTERM, On_Signal);
    QTimer tick;
    // The lambda captures locals by reference, which works because exec() below returns before any
    // of them is destroyed.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (replay.Played())
            std::printf("talvo-sim: the recording has been played\n"), std::fflush(stdout);
        // Both ways out go through quit(), so Stop below runs after a signal as well as after the
        // end of the recording. Either is noticed at the next tick, up to about 100 ms later.
        if (Stop_Signal || replay.Played())
            app.quit();
    });
    tick.start(100);
    const int rc = app.exec();
    // Stopped explicitly while the replay still exists; as the later local, the replay is
    // destroyed before sim.
    sim.Stop();
    return rc;
}

} // namespace

// Sets everything up before the simulator starts listening, then lets a 100 ms timer do the
// running work: stopping, jobs or demo steps, and the request log. Returns 2 for a bad address or
// jitter range, 1 when the address cannot be bound, and otherwise what the event loop returns.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("talvo-sim");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Simulated TALVO controller. Listens on <address>:65535 (loopback only) and answers the\n"
        "identity, date/time, status, job-counter reset, tool and file transfer requests of TALVO Link.");
    parser.addHelpOption();
    const QCommandLineOption address({"a", "address"}, "Loopback address to listen on.", "ip", "127.0.0.1");
    const QCommandLineOption serial("serial", "Serial number (above 5000: K5 model).", "n", "4321");
    const QCommandLineOption core("core-version", "Core version.", "x", "2.5");
    const QCommandLineOption software("software", "Software variant text (up to 30 bytes).", "text",
                                      "TALVO MILL");
    // Has no default, so without the option its value converts to 0 seconds, which means no job
    // below.
    const QCommandLineOption job("job", "Run a machining job of this many seconds, again and again.", "s");
    const QCommandLineOption back_to_back(
        "back-to-back", "With --job: each job starts the moment the last one ends, without a stop.");
    const QCommandLineOption demo(
        "demo", "Run the demo: a job, a tool change, alarms and a silent spell, in a loop.");
    const QCommandLineOption job_count("job-count", "Initial job counter.", "n", "0");
    const QCommandLineOption alarm("alarm", "Active alarm code (255 = none).", "code", "255");
    const QCommandLineOption tool_change("tool-change", "Report a pending tool change.");
    const QCommandLineOption file("file", "Running program name.", "name", "PART-0001.NC");
    const QCommandLineOption drop("drop-percent", "Lose this percentage of replies.", "p", "0");
    const QCommandLineOption duplicate("duplicate", "Send every reply twice.");
    const QCommandLineOption duplicate_percent("duplicate-percent", "Send this percentage of replies twice.",
                                               "p", "0");
    const QCommandLineOption reorder(
        "reorder",
        "Hold back this percentage of replies; each leaves right after the next one (alone after 1 s).", "p",
        "0");
    const QCommandLineOption delay("delay-ms", "Delay every reply.", "ms", "0");
    const QCommandLineOption jitter(
        "jitter-ms", "Delay every reply by a random time from this range, e.g. 0-5.", "min-max", "0-0");
    const QCommandLineOption silent("silent", "Record requests but never answer.");
    const QCommandLineOption usb("usb-folder", "Folder that stands for the USB drive; sent files land here.",
                                 "folder", "talvo-sim-usb");
    const QCommandLineOption no_usb("no-usb", "Report that no USB drive is plugged in.");
    const QCommandLineOption verbose({"v", "verbose"}, "Print every request received; malformed ones (wrong "
                                                       "framing or length) are marked and never answered.");
    const QCommandLineOption replay("replay",
                                    "Play the controller's side of a recording made by talvo watch --record "
                                    "(the machine and fault options are not used then).",
                                    "file");
    const QCommandLineOption speed("speed", "Replay this many times faster than recorded.", "n", "1");
    const QCommandLineOption loop("loop", "Replay the recording again and again.");
    parser.addOptions({address,
                       serial,
                       core,
                       software,
                       job,
                       demo,
                       job_count,
                       alarm,
                       tool_change,
                       file,
                       drop,
                       duplicate,
                       duplicate_percent,
                       reorder,
                       delay,
                       jitter,
                       silent,
                       usb,
                       no_usb,
                       verbose,
                       back_to_back,
                       replay,
                       speed,
                       loop});
    // Handles --help and unknown options by ending the process itself, so nothing after this line
    // runs for them.
    parser.process(app);

    const std::string ip = parser.value(address).toStdString();
    // Comes before the replay branch, so both modes are held to loopback addresses.
    if (!Is_Loopback(ip)) {
        std::fprintf(stderr, "talvo-sim: %s is not a loopback address (127.x.x.x)\n", ip.c_str());
        return 2;
    }
    // Branches off before the USB folder is created, so a replay leaves no folder behind.
    if (parser.isSet(replay))
        return Run_Replay(app, ip, parser.value(replay), parser.value(speed), parser.isSet(loop));
    // Declared before the tool table and the drive, because both refer to it and the drive's
    // destructor still sets handlers on it. Locals are destroyed in reverse order, so sim goes
    // last.
    Controller_Simulator sim;
    Tool_Table tools(sim); // 32 tools, or 100 for a K5 serial number
    const std::filesystem::path usb_folder = parser.value(usb).toStdString();
    // Does nothing when the folder is already there. A relative name, such as the default, lies
    // below the current directory.
    std::filesystem::create_directories(usb_folder);
    Usb_Drive drive(sim, usb_folder);
    if (parser.isSet(no_usb)) {
        Usb_Drive_Faults faults;
        faults.No_Drive = true;
        drive.Set_Faults(faults);
    }
    sim.Set_Identity(
        {parser.value(serial).toInt(), parser.value(core).toFloat(), parser.value(software).toStdString()});
    Sim_Machine machine;
    machine.Job_Count = parser.value(job_count).toInt();
    machine.Alarm_Code = static_cast<uint8_t>(parser.value(alarm).toUInt());
    // The byte is inverted: 0 reports a pending tool change, 1 none.
    machine.Tool_Change_Byte = parser.isSet(tool_change) ? 0 : 1;
    machine.Running_File_Name = parser.value(file).toStdString();
    sim.Set_Machine(machine);
    Sim_Faults faults;
    faults.Drop_Percent = parser.value(drop).toInt();
    faults.Duplicate_Replies = parser.isSet(duplicate);
    faults.Delay_Ms = parser.value(delay).toInt();
    faults.Duplicate_Percent = parser.value(duplicate_percent).toInt();
    faults.Reorder_Percent = parser.value(reorder).toInt();
    // "0-5" splits into 0 and 5. A single number such as "7" is accepted too and serves as both
    // ends, a fixed extra delay of 7 ms.
    const QStringList range = parser.value(jitter).split('-');
    bool low_ok = false;
    // With a single number there is no upper part to convert, so it counts as good from the start;
    // otherwise toInt below decides.
    bool high_ok = range.size() == 1;
    faults.Jitter_Min_Ms = range.value(0).toInt(&low_ok);
    faults.Jitter_Max_Ms = range.size() == 1 ? faults.Jitter_Min_Ms : range.value(1).toInt(&high_ok);
    // "5-2" fails because its ends are reversed, "1-2-3" because it has three parts, and "-5"
    // because the part before its dash is empty.
    if (range.size() > 2 || !low_ok || !high_ok || faults.Jitter_Min_Ms < 0 ||
        faults.Jitter_Max_Ms < faults.Jitter_Min_Ms) {
        std::fprintf(stderr, "talvo-sim: --jitter-ms wants MIN-MAX in milliseconds, for example 0-5\n");
        return 2;
    }
    faults.Silent = parser.isSet(silent);
    sim.Set_Faults(faults);
    // Started only after identity, machine and faults are set, so even the first request is
    // answered with the chosen settings.
    if (!sim.Start(ip)) {
        std::fprintf(stderr, "talvo-sim: cannot listen on %s:65535 (in use?)\n", ip.c_str());
        return 1;
    }
    // Prints the absolute path, since the folder may have been given relative to a directory the
    // reader does not see.
    std::printf("talvo-sim: controller listening on %s:65535, USB drive in %s (Ctrl+C to stop)\n", ip.c_str(),
                std::filesystem::absolute(usb_folder).string().c_str());
    std::fflush(stdout);

    std::signal(SIGINT, On_Signal);
    std::signal(SIGTERM, On_Signal);
    const int job_seconds = parser.value(job).toInt();
    // Kept for the whole run, because the timer starts the same job again each time one has ended.
    const Sim_Job job_script{std::chrono::seconds(job_seconds), machine.Running_File_Name,
                             parser.isSet(back_to_back)};
    // With --demo the scenario drives the machine, and --job only sets the length of its job.
    if (job_seconds > 0 && !parser.isSet(demo))
        sim.Start_Job(job_script);
    // Built in either case but advanced only with --demo. Its job takes 30 s unless --job gives a
    // positive number of seconds.
    Scenario scenario = Demo_Scenario(std::chrono::seconds(job_seconds > 0 ? job_seconds : 30));
    // Index of the first logged request not printed yet; it carries over from tick to tick so that
    // each request is printed once.
    std::size_t printed = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // quit() only asks the event loop to end, so the rest of this tick still runs and prints
        // what is pending.
        if (Stop_Signal)
            app.quit();
        if (parser.isSet(demo)) {
            // An empty text means there is nothing to report at this tick.
            const std::string step = scenario.Advance(sim);
            if (!step.empty())
                std::printf("talvo-sim: %s\n", step.c_str()), std::fflush(stdout);
        } else if (job_seconds > 0 && sim.Machine().Machine_State != 2) {
            sim.Update_Machine([](Sim_Machine&) {}); // settle the finished job's counter
            // The state is looked at once per tick, so a new job can start up to about 100 ms
            // after the last one ended.
            sim.Start_Job(job_script);
        }
        if (parser.isSet(verbose)) {
            // The log is not emptied in verbose mode: printed is a position in it, and after
            // clearing it would point past new requests, which would then go unprinted.
            const auto requests = sim.Requests();
            for (; printed < requests.size(); ++printed) {
                const auto& r = requests[printed];
                std::printf("request %u (%zu bytes) from %s:%u%s\n", r.Command(), r.Data.size(),
                            r.Sender_IP.c_str(), r.Sender_Port,
                            Controller_Simulator::Well_Formed(r.Data) ? "" : " MALFORMED, not answered");
            }
            std::fflush(stdout);
        } else if (sim.Requests().size() > 10000) {
            // Without --verbose nothing here reads the log, so it is emptied once it passes 10000
            // entries to keep a long run from filling memory.
            sim.Clear_Requests();
        }
    });
    tick.start(100);
    const int rc = app.exec();
    // Stops the simulator while the tool table and the drive are still there, before the locals
    // are destroyed.
    sim.Stop();
    return rc;
}
