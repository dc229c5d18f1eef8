// Replies cross from the receive thread to the controller's thread as values, through the
// mailbox: in order, bounded, and applied before anything that must see them (a tick, a restart).
#include <gtest/gtest.h>

#include <thread>

#include <QCoreApplication>

#include "controller/Controller.h"
#include "link/Command_Codes.h"
#include "monitor/Reply_Mailbox.h"
#include "sim/Controller_Simulator.h"
#include "support/Monitor_Stack.h"
#include "support/Test_Support.h"

using namespace talvo;
using namespace std::chrono_literals;
using talvo::test::Wait_Until;

namespace {

Controller_Reply Status_With_Count(int32_t count) {
    Controller_Reply reply;
    reply.Type = Reply_Status;
    Status_Reply status;
    status.Job_Count = count;
    reply.Body = status;
    return reply;
}

int32_t Count_Of(const Controller_Reply& reply) {
    return std::get<Status_Reply>(reply.Body).Job_Count;
}

} // namespace

TEST(Reply_Mailbox, RepliesFromAnotherThreadAreAppliedInOrderOnTheOwnersThread) {
    std::vector<int32_t> applied;
    bool elsewhere = false;
    const auto owner = std::this_thread::get_id();
    Reply_Mailbox mailbox([&](const Controller_Reply& reply) {
        elsewhere = elsewhere || std::this_thread::get_id() != owner;
        applied.push_back(Count_Of(reply));
    });
    std::thread receiver([&] {
        for (int32_t i = 0; i < 200; ++i)
            mailbox.Post(Status_With_Count(i));
    });
    receiver.join();
    ASSERT_TRUE(Wait_Until([&] { return applied.size() == 200; }));
    EXPECT_FALSE(elsewhere);
    for (int32_t i = 0; i < 200; ++i)
        ASSERT_EQ(applied[i], i);
    EXPECT_EQ(mailbox.Dropped(), 0u);
}

TEST(Reply_Mailbox, BeyondItsCapacityTheOldestGoAndAreCounted) {
    std::vector<int32_t> applied;
    Reply_Mailbox mailbox([&](const Controller_Reply& reply) { applied.push_back(Count_Of(reply)); });
    const auto posted = static_cast<int32_t>(Reply_Mailbox::Capacity) + 5;
    for (int32_t i = 0; i < posted; ++i)
        mailbox.Post(Status_With_Count(i));
    mailbox.Drain();
    ASSERT_EQ(applied.size(), Reply_Mailbox::Capacity);
    EXPECT_EQ(applied.front(), 5);
    EXPECT_EQ(applied.back(), posted - 1);
    EXPECT_EQ(mailbox.Dropped(), 5u);
    // The bell still on its way finds nothing to apply twice.
    EXPECT_TRUE(mailbox.Has_Bell());
    Wait_Until([] { return false; }, 100ms);
    EXPECT_EQ(applied.size(), Reply_Mailbox::Capacity);
}

TEST(Reply_Handover, AReplyHandedOverBeforeARestartIsAppliedBeforeTheNewConnectionBegins) {
    test::Monitor_Stack stack;
    stack.settings.Settings.Set_My_TALVO_Network(false);
    stack.settings.Settings.Set_IP_Address({127, 0, 0, 1});
    Reply_Mailbox mailbox([&](const Controller_Reply& reply) { stack.decoder.Apply(reply); });
    stack.decoder.Deliver_To(&mailbox);
    // Received by the last run's receive thread, not applied yet: an identity reply.
    Controller_Reply identity;
    identity.Type = Reply_Identity;
    identity.Body = Identity_Reply{1234, 1.5f, "old"};
    mailbox.Post(identity);
    stack.session.Start_Link();
    QCoreApplication::processEvents();
    // Applied before the connection started over, it cannot move the new one on.
    EXPECT_EQ(stack.status.Comm_State, Identify);
    EXPECT_EQ(stack.status.Serial_Number, 1234);
    stack.session.Stop_Link();
    // The mailbox goes first: the stack must not reach it any more.
    stack.decoder.Deliver_To(nullptr);
}

TEST(Reply_Handover, AFloodOfStatusRepliesIsToldAsOneStatePerBatch) {
    Controller controller;
    int told = 0;
    const Controller_Subscription subscription = controller.Subscribe([&](const Controller_Event& e) {
        if (e.Kind == Controller_Event_Kind::State_Changed)
            ++told;
    });
    // Every one different, as stray datagrams from the controller's address can be.
    for (int32_t i = 1; i <= 500; ++i)
        controller.Inside().Mailbox.Post(Status_With_Count(i));
    controller.Inside().Mailbox.Drain();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(controller.State().Jobs, 500);
}

TEST(Reply_Handover, ATickActsOnEveryReplyReceivedBeforeItWithoutTheEventLoop) {
    sim::Controller_Simulator sim;
    ASSERT_TRUE(sim.Start_On_Free_Loopback());
    const auto ip = sim.Address();
    Controller controller;
    controller.Aim_At({127, 0, 0, static_cast<uint8_t>(std::stoi(ip.substr(ip.rfind('.') + 1)))});
    controller.Start();
    ASSERT_TRUE(Wait_Until([&] { return controller.Inside().Controller_Link.Server_Thread_Running.load(); }));
    // From here on no event is processed: only the tick itself can take the reply in.
    controller.Poll_Timer_Tick(); // asks who the controller is
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!controller.Inside().Controller_Link.Reply_Received && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(controller.Inside().Controller_Link.Reply_Received);
    controller.Poll_Timer_Tick();
    EXPECT_TRUE(controller.Connected());
    EXPECT_EQ(controller.Inside().Controller_Status.Serial_Number, sim.Identity().Serial_Number);
    controller.Stop();
}
