#include "support/Test_Support.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <string>

#include "link/Link.h"
#include "monitor/Requests.h"
#include "sim/Controller_Simulator.h"
#include <thread>

namespace talvo::test {

bool Wait_Until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // One last look after the deadline, since the condition may have come true in the
        // meantime.
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        // Work queued to this thread's event loop would otherwise not run while the test waits for
        // it.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void End_With_Test_Process(QProcess& process) {
#ifdef __linux__
    // Taken before the child exists; getpid in the child would give the child's own number.
    const pid_t parent = ::getpid();
    // Runs in the child before exec: only system calls. The signal follows the starting thread's
    // end; a parent already gone before the request took hold is caught by the look that follows.
    process.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
#else
    (void)process;
#endif
}

void Expect_No_Malformed_Requests(const sim::Controller_Simulator& controller) {
    for (const auto& r : controller.Malformed_Requests()) {
        std::string bytes;
        for (std::size_t i = 0; i < std::min<std::size_t>(r.Data.size(), 8); ++i)
            bytes += " " + std::to_string(r.Data[i]);
        ADD_FAILURE() << "malformed request of " << r.Data.size() << " bytes:" << bytes
                      << (r.Data.size() > 8 ? " ..." : "");
    }
}

bool Identify_With(sim::Controller_Simulator& controller, Link& link, Reply_Handler& replies,
                   TALVO_Status_Structure& status) {
    link.Network.Controller_IP = controller.Address();
    link.Start_Server_Thread(replies);
    if (!Wait_Until([&] { return link.Server_Thread_Running.load(); }))
        return false;
    link.Open_Send_Endpoint(controller.Address());
    link.Reply_Received = false;
    Send_Identity_Request(link);
    // The receive thread raises Reply_Received just after the reply is decoded: a transfer
    // started in between would take the identity reply for its header's answer.
    return Wait_Until([&] { return status.Comm_State == Identified && link.Reply_Received.load(); });
}

} // namespace talvo::test
