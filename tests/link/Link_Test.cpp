// The link against the simulated controller over loopback UDP.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "link/Link.h"
#include "monitor/Reply_Decoder.h"
#include "monitor/Requests.h"
#include "sim/Controller_Simulator.h"
#include "support/Recording_Handler.h"
#include "support/Test_Support.h"

using namespace talvo;
using namespace std::chrono_literals;
using talvo::test::Recording_Handler;
using talvo::test::Wait_Until;

namespace {

class Link_Test : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Sim.Start_On_Free_Loopback()); }
    // The receive thread uses the decoder: it ends before the members go.
    void TearDown() override {
        Controller.Stop_Server_Thread();
        test::Expect_No_Malformed_Requests(Sim);
    }

    // Starts the receive thread and the send endpoint and lets the controller learn our port.
    void Connect() { ASSERT_TRUE(test::Identify_With(Sim, Controller, Handler, Status)); }

    // A datagram from the controller sent after others: once it has been taken, so has everything
    // sent before it.
    std::vector<uint8_t> Send_Marker(int32_t job_count) {
        const auto marker = sim::Controller_Simulator::Status_Reply({0, 0, 255, job_count, 1, 0, ""});
        Sim.Send_To_Client(marker);
        EXPECT_TRUE(Wait_Until([&] { return Status.Job_Count == job_count && Handler.Holds(marker); }));
        return marker;
    }

    std::vector<uint8_t> Last_Request() {
        const auto all = Sim.Requests();
        return all.empty() ? std::vector<uint8_t>{} : all.back().Data;
    }

    // Sends bytes to our receive port from a socket of our own choosing.
    static void Send_From(const std::string& ip, uint16_t port, const std::vector<uint8_t>& bytes,
                          uint16_t to) {
        Udp_Socket s;
        ASSERT_TRUE(s.Bind(ip, port));
        ASSERT_TRUE(s.Send_To(bytes, "127.0.0.1", to));
    }

    sim::Controller_Simulator Sim;
    Link Controller{test::Test_Link_Timing()};
    TALVO_Status_Structure Status;
    Reply_Decoder Decoder{Status};
    Recording_Handler Handler{Decoder};
};

} // namespace

TEST_F(Link_Test, RequestsLeaveWithTheirOwnLengthAndFraming) {
    Connect();
    const uint16_t port = static_cast<uint16_t>(Controller.Network.Local_Port);
    EXPECT_EQ(Sim.Client_Port(), port);

    Send_Date_Time_Request(Controller, {23, 59, 58, 31, 12, 2025});
    ASSERT_TRUE(Sim.Wait_For_Command(3, 2s));
    EXPECT_EQ(Last_Request(), (std::vector<uint8_t>{2, 0, 3, 23, 59, 58, 31, 12, 25}));

    // Whatever a request puts into bytes 0 and 1, the framing goes out there; the status
    // request after it writes byte 2 only.
    ASSERT_TRUE(Controller.Send(Request(Status_Request_Length).Put(0, std::vector<uint8_t>{0xFF, 0xFF, 1})));
    ASSERT_TRUE(Sim.Wait_For_Command(1, 2s));
    EXPECT_EQ(Last_Request(), (std::vector<uint8_t>{2, 0, 1}));
    Send_Status_Request(Controller, true);
    ASSERT_TRUE(Sim.Wait_For_Command(1, 2s, 2));
    EXPECT_EQ(Last_Request(), (std::vector<uint8_t>{2, 0, 1}));

    Send_Identity_Request(Controller);
    ASSERT_TRUE(Sim.Wait_For_Command(2, 2s, 2));
    EXPECT_EQ(Last_Request(),
              (std::vector<uint8_t>{2, 0, 2, 23, 59, 58, 31, uint8_t(port), uint8_t(port >> 8), 0, 0}));
}

TEST_F(Link_Test, AcceptedRepliesAreDecodedStoredAndAnnounced) {
    Connect();
    EXPECT_EQ(Status.Tool_Count, 32);
    EXPECT_EQ(Controller.Received_Datagram()->at(2), 2);

    Sim.Set_Machine({40, 2, 255, 12, 1, 61, "JOB.NC"});
    Status.Link_Timeout = 0;
    Send_Status_Request(Controller, true);
    ASSERT_TRUE(Wait_Until([&] { return Controller.Reply_Received.load(); }));
    EXPECT_EQ(Status.Job_Count, 12);
    EXPECT_EQ(Status.Job_Progress, 40);
    // The watchdog is rearmed right after the flag is raised.
    EXPECT_TRUE(Wait_Until([&] { return Status.Link_Timeout == 10000; }));
    EXPECT_EQ(Controller.Received_Datagram()->size(), 47u);

    // A status reply followed 10 ms later by an identity reply: both decoded, the last one kept.
    Sim.Update_Machine([](sim::Sim_Machine& m) { m.Job_Count = 13; });
    Status.Comm_State = Polling;
    Sim.Send_To_Client(sim::Controller_Simulator::Status_Reply(Sim.Machine()));
    ASSERT_TRUE(Wait_Until([&] { return Status.Job_Count == 13; }));
    Sim.Send_To_Client(sim::Controller_Simulator::Identity_Reply({9000, 1.0f, "X"}));
    ASSERT_TRUE(Wait_Until([&] { return Status.Comm_State == Identified; }));
    EXPECT_EQ(Status.Job_Count, 13);
    EXPECT_EQ(Status.Serial_Number, 9000);
    EXPECT_EQ(Controller.Received_Datagram()->at(2), 2);
}

TEST_F(Link_Test, OnlyTheControllersAddressIsAcceptedFromAnyPort) {
    Connect();
    const auto port = static_cast<uint16_t>(Controller.Network.Local_Port);
    const std::string other = Sim.Address() == "127.0.0.251" ? "127.0.0.252" : "127.0.0.251";

    // Another host copying the controller's reply exactly is ignored.
    Handler.Take();
    Status.Comm_State = Identify;
    Sim.Send_To_Client(sim::Controller_Simulator::Identity_Reply({6000, 1.0f, "SPOOF"}), other);
    Send_From(other, 0, sim::Controller_Simulator::Ack_Reply(3), port);
    const auto marker = Send_Marker(501);
    EXPECT_EQ(Handler.Take(), std::vector<std::vector<uint8_t>>{marker});
    EXPECT_EQ(Status.Serial_Number, 4321);
    EXPECT_EQ(Status.Comm_State, Identify);
    EXPECT_EQ(*Controller.Received_Datagram(), marker);

    // The controller's address from a port other than 65535 is accepted.
    Send_From(Sim.Address(), 0, sim::Controller_Simulator::Ack_Reply(3), port);
    EXPECT_TRUE(Wait_Until([&] { return Status.Comm_State == Polling; }));
    EXPECT_EQ(Handler.Take(), std::vector<std::vector<uint8_t>>{sim::Controller_Simulator::Ack_Reply(3)});
}

TEST_F(Link_Test, DatagramsWithoutAReplyTypeAreNotAccepted) {
    Connect();
    const auto port = static_cast<uint16_t>(Controller.Network.Local_Port);
    Handler.Take();
    // From the simulator's own socket, so that the marker after them keeps their order.
    Sim.Send_To_Client(std::vector<uint8_t>{0xFF});
    Sim.Send_To_Client(std::vector<uint8_t>{0xFF, 0xFF});
    // An unknown type is still accepted.
    Sim.Send_To_Client(std::vector<uint8_t>{0xFF, 0xFF, 99});
    const auto marker = Send_Marker(502);
    EXPECT_EQ(Handler.Take(), (std::vector<std::vector<uint8_t>>{{0xFF, 0xFF, 99}, marker}));
    (void)port;
}

TEST_F(Link_Test, PortSearchSkipsHeldPorts) {
    // The first three receive ports this test can take: below and between them, ports that other
    // programs on the machine hold are just as taken.
    const Link_Timing range = Controller.Timing();
    std::vector<std::unique_ptr<Udp_Socket>> held;
    std::vector<int32_t> held_ports;
    for (uint32_t p = range.First_Port; p <= range.Last_Port && held.size() < 3; ++p) {
        auto socket = std::make_unique<Udp_Socket>();
        if (!socket->Bind("0.0.0.0", static_cast<uint16_t>(p)))
            continue;
        held.push_back(std::move(socket));
        held_ports.push_back(static_cast<int32_t>(p));
    }
    ASSERT_EQ(held.size(), 3u) << "no three free receive ports on this machine";
    Connect();
    // The first free port of the range was one of ours, so the search went past it.
    const int32_t port = Controller.Network.Local_Port;
    EXPECT_EQ(std::count(held_ports.begin(), held_ports.end(), port), 0) << port;
    EXPECT_GE(port, range.First_Port);
    EXPECT_LE(port, range.Last_Port);
    EXPECT_EQ(Sim.Client_Port(), port);
}

TEST_F(Link_Test, NoFreePortEndsTheThreadQuietlyAndStopStillWorks) {
    std::vector<std::unique_ptr<Udp_Socket>> held;
    for (uint32_t p = Controller.Timing().First_Port; p <= Controller.Timing().Last_Port; ++p) {
        held.push_back(std::make_unique<Udp_Socket>());
        // A port that another program holds already is just as unavailable.
        held.back()->Bind("0.0.0.0", static_cast<uint16_t>(p));
    }
    Controller.Network.Local_Port = 4242;
    Controller.Network.Controller_IP = Sim.Address();
    Controller.Start_Server_Thread(Decoder);
    // The thread tries every port before it looks at the stop request, so after the join the port
    // number shows whether any bind succeeded.
    Controller.Stop_Server_Thread();
    EXPECT_FALSE(Controller.Server_Thread_Running);
    EXPECT_EQ(Controller.Network.Local_Port, 4242);
    EXPECT_FALSE(Controller.Has_Server_Thread());
}

TEST_F(Link_Test, StopWhileWaitingInAReceiveEndsWithinAboutOneSecond) {
    Connect();
    std::this_thread::sleep_for(100ms);
    const auto start = std::chrono::steady_clock::now();
    Controller.Stop_Server_Thread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    EXPECT_FALSE(Controller.Server_Thread_Running);
    // The port is free again: a new thread binds it.
    Controller.Start_Server_Thread(Decoder);
    ASSERT_TRUE(Wait_Until([&] { return Controller.Server_Thread_Running.load(); }));
}

TEST_F(Link_Test, WithoutASendEndpointNothingLeaves) {
    Connect();
    Sim.Clear_Requests();
    Controller.Close_Send_Endpoint();
    EXPECT_FALSE(Controller.Has_Send_Endpoint());
    Send_Status_Request(Controller, true);
    // Not sent, but written: the next identity request carries its date bytes.
    Send_Date_Time_Request(Controller, {1, 2, 3, 4, 5, 2026});
    // A request sent after a new endpoint is opened arrives alone.
    Controller.Open_Send_Endpoint(Sim.Address());
    Send_Reset_Request(Controller);
    ASSERT_TRUE(Sim.Wait_For_Command(Cmd_Job_Count_Reset_Request, 2s));
    ASSERT_EQ(Sim.Requests().size(), 1u);
    EXPECT_EQ(Sim.Requests()[0].Data, (std::vector<uint8_t>{2, 0, 5}));
    const auto port = static_cast<uint16_t>(Controller.Network.Local_Port);
    Send_Identity_Request(Controller);
    ASSERT_TRUE(Sim.Wait_For_Command(Cmd_Identity_Request, 2s));
    EXPECT_EQ(Last_Request(),
              (std::vector<uint8_t>{2, 0, 2, 1, 2, 3, 4, uint8_t(port), uint8_t(port >> 8), 0, 0}));
}

TEST(Udp_Socket, ATakeWithNothingWaitingDoesNotBlock) {
    // The receive loop reads only after the socket was reported readable, but the system may
    // discard that datagram before the read: the read must then come back empty, not wait.
    Udp_Socket socket;
    ASSERT_TRUE(socket.Bind("127.0.0.1", 0));
    auto take = std::async(std::launch::async, [&] { return socket.Receive_Waiting(); });
    if (take.wait_for(5s) != std::future_status::ready) {
        Udp_Socket release; // frees the blocked read before failing
        release.Send_To(std::vector<uint8_t>{1, 2, 3}, "127.0.0.1", socket.Local_Port());
        take.wait();
        FAIL() << "the read blocked with nothing to read";
    }
    EXPECT_FALSE(take.get().has_value());

    // A waiting datagram is taken whole, with its sender.
    Udp_Socket sender;
    ASSERT_TRUE(sender.Bind("127.0.0.1", 0));
    ASSERT_TRUE(sender.Send_To(std::vector<uint8_t>{7, 8, 9}, "127.0.0.1", socket.Local_Port()));
    const auto got = socket.Receive(5000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Data, (std::vector<uint8_t>{7, 8, 9}));
    EXPECT_EQ(got->Sender_Port, sender.Local_Port());
}

TEST(Wait_For_Reply, TrueAtOnceWhenSetFalseAfter2200ms) {
    Link link;
    link.Reply_Received = true;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(link.Wait_For_Reply());
    // It looked before its first sleep of one wait step.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(link.Timing().Reply_Wait_Step_Ms));

    // A reply that arrives during the last sleep is not noticed by this wait.
    link.Reply_Received = false;
    std::thread late([&] {
        std::this_thread::sleep_for(2100ms);
        link.Reply_Received = true;
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.Wait_For_Reply());
    const auto waited = std::chrono::steady_clock::now() - start;
    late.join();
    EXPECT_GE(waited, 2200ms);
    EXPECT_LT(waited, 2700ms);
}

TEST(Spin_For_Reply, SeesAFlagRaisedByAnotherThreadAndEndsAtItsLimitOrAStop) {
    Link link;
    // Raised while the spin runs: seen, long before the limit.
    std::thread raise([&] {
        std::this_thread::sleep_for(20ms);
        link.Reply_Received = true;
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(link.Spin_For_Reply(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    raise.join();

    // Never raised: false once the limit has passed.
    link.Reply_Received = false;
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.Spin_For_Reply(30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    // A stop flag set by another thread ends the spin early with false.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        stop = true;
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.Spin_For_Reply(10s, &stop));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    stopper.join();
}

TEST_F(Link_Test, AStatusReplyDuringATransferIsNotTakenAsTheDrivesAnswer) {
    Connect();
    Status.Comm_State = Sending_File;
    Controller.Reply_Received = false;
    Status.Link_Timeout = 0;
    Sim.Send_To_Client(sim::Controller_Simulator::Status_Reply({100, 0, 255, 77, 1, 0, ""}));
    // Still proof that the controller is there: the watchdog is rearmed.
    ASSERT_TRUE(Wait_Until([&] { return Status.Job_Count == 77 && Status.Link_Timeout == 10000; }));
    EXPECT_FALSE(Controller.Reply_Received);
    EXPECT_EQ(Controller.Received_Datagram()->at(2), 2);

    // The drive's answer, of whatever type, is taken.
    Sim.Send_To_Client(std::vector<uint8_t>{0, 0, 10, 0});
    ASSERT_TRUE(Wait_Until([&] { return Controller.Reply_Received.load(); }));
    EXPECT_EQ(*Controller.Received_Datagram(), (std::vector<uint8_t>{0, 0, 10, 0}));
}
