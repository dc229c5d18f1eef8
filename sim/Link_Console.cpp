// talvo-console: a short console session of the controller link — identity, date/time and a
// few status polls, printed. Useful without a desktop. Loopback controllers only.
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "link/Link.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Requests.h"
#include "sim/Controller_Simulator.h"

using namespace talvo;

// Exits with 2 for a rejected address, 1 when no status poll was counted, and 0 otherwise.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string ip = argc > 1 ? argv[1] : "127.0.0.1";
    if (!sim::Is_Loopback(ip)) {
        std::fprintf(stderr, "talvo-console: only loopback controllers (127.x.x.x) are used here\n");
        return 2;
    }
    Link link;
    TALVO_Status_Structure status;
    Reply_Decoder decoder(status);
    link.Network.Controller_IP = ip;
    link.Start_Server_Thread(decoder);
    link.Open_Send_Endpoint(ip);
    status.Comm_State = Identify;
    std::printf("Connecting to %s:65535 ...\n", ip.c_str());

    int polls = 0;
    // Ends after 100 ticks of 200 ms, about 20 seconds plus the work done, or at the fifth counted
    // poll. A tick acts on the state it finds, so while the state stays the same its request is
    // sent again.
    for (int tick = 0; tick < 100 && polls < 5; ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        switch (status.Comm_State.load()) {
        case Identify:
            Send_Identity_Request(link, status);
            break;
        case Identified:
            std::printf("Identity: Serial No: K%c-%d, software \"%s\", core version %.2f, receive port %d\n",
                        status.Is_K5_Model ? '5' : '4', status.Serial_Number.load(),
                        status.Software_Version.Get().c_str(), double(status.Core_Version.load()),
                        link.Network.Local_Port.load());
            // Moving the state on before falling through keeps the next tick from printing the
            // identity again: it enters at Send_Date_Time and just repeats the request.
            status.Comm_State = Send_Date_Time;
            [[fallthrough]];
        case Send_Date_Time:
            Send_Date_Time_Request(link, System_Local_Date_Time());
            break;
        case Polling:
            // The first poll that finds Reply_Received set is counted but not printed, since
            // polls++ yields 0 there. Counts 2 to 5 print, so a full run shows four status lines.
            // The increment stands last so that ticks without a reply are not counted.
            if (link.Reply_Received && tick > 0 && polls++ > 0) {
                std::printf("Status: progress %d%%, %s, alarm %u, jobs %d, job time %d s, tool change %s, "
                            "file \"%s\"\n",
                            status.Job_Progress.load(), status.Machine_State == 2 ? "machining" : "stopped",
                            status.Alarm_Code.load(), status.Job_Count.load(), status.Job_Time.load(),
                            status.Tool_Change_Pending ? "pending" : "none",
                            status.Running_File_Name.Get().c_str());
            }
            Send_Status_Request(link, true);
            break;
        default:
            break;
        }
    }
    // decoder and status are declared after link and so destroyed before it; the server thread has
    // to stop here, while both still exist.
    link.Stop_Server_Thread();
    link.Close_Send_Endpoint();
    if (polls == 0) {
        std::printf("No answer from %s.\n", ip.c_str());
        return 1;
    }
    return 0;
}
