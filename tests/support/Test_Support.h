#pragma once
// Small helpers shared by the tests.

#include <chrono>
#include <functional>
#include <ostream>

#include <QString>

#include "link/Link.h"

class QProcess;

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace talvo {
struct TALVO_Status_Structure;
namespace sim {
class Controller_Simulator;
}
} // namespace talvo

namespace talvo::test {

// The link's timing with receive ports of the link tests' own, 11200 to 11250: the program's
// 11000 to 11050 may all be held by a TALVO Link or `talvo watch` running on the same machine.
inline Link_Timing Test_Link_Timing() {
    Link_Timing timing;
    timing.First_Port = 11200;
    timing.Last_Port = 11250;
    return timing;
}

// Polls the condition (processing Qt events when an application object exists) until it holds
// or the time is up. Returns the condition's last value.
bool Wait_Until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Adds a test failure for every request the simulator found malformed (wrong framing or a length
// wrong for its command). Call it when a fixture ends.
void Expect_No_Malformed_Requests(const sim::Controller_Simulator& controller);

// Has the child that process starts end together with the test process: a test killed half-way
// (by a sanitizer or a time-out) must not leave a program behind that holds receive ports, a
// broker port or a bus. Set before start. Linux only; elsewhere the child is left as it is.
void End_With_Test_Process(QProcess& process);

// Starts the link's receive thread for the simulator's address, aims the send endpoint at it and
// exchanges one identity request and reply. False when any step does not happen in time.
[[nodiscard]] bool Identify_With(sim::Controller_Simulator& controller, Link& link, Reply_Handler& replies,
                                 TALVO_Status_Structure& status);

} // namespace talvo::test
