// Readers of a controller: told in order while subscribed, never after, whoever ends first.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/Controller_Subscription.h"

namespace talvo {
namespace {

// Text events built here go through a shared listener list, and the tests note which readers hear
// them. Add yields the value that, together with the list, makes a subscription, and Emit then
// calls the readers still registered, in the order they were added. One test cancels readers in
// the middle of an Emit, the other lets go of the list before the subscription ends.
Controller_Event Message(const char* text) {
    Controller_Event event;
    event.Kind = Controller_Event_Kind::Message;
    event.Message = QString::fromLatin1(text);
    return event;
}

TEST(Controller_Subscription, Readers_Are_Told_In_Order_Until_They_Cancel_Even_While_Told) {
    auto listeners = std::make_shared<Controller_Listeners>();
    std::vector<std::string> told;
    std::optional<Controller_Subscription> second;
    // The callback names first inside its own initializer, which works because it runs only from
    // Emit, after first is complete.
    Controller_Subscription first{listeners, listeners->Add([&](const Controller_Event& e) {
                                      told.push_back("first " + e.Message.toStdString());
                                      // Cancels the reader after it, and then itself, while told.
                                      if (e.Message == "b") {
                                          second.reset();
                                          first.Cancel();
                                      }
                                  })};
    second.emplace(listeners, listeners->Add([&](const Controller_Event& e) {
        told.push_back("second " + e.Message.toStdString());
    }));
    Controller_Subscription third;
    {
        // A subscription moved keeps its reader; the one moved from tells nobody.
        Controller_Subscription moved{listeners, listeners->Add([&](const Controller_Event& e) {
                                          told.push_back("third " + e.Message.toStdString());
                                      })};
        // The moved object ends at the next brace; had it kept its hold on the reader, "third a"
        // would be missing below.
        third = std::move(moved);
    }
    listeners->Emit(Message("a"));
    // Here first records "b" and then cancels second before its turn, yet third must still be
    // reached.
    listeners->Emit(Message("b"));
    listeners->Emit(Message("c"));
    EXPECT_EQ(told,
              (std::vector<std::string>{"first a", "second a", "third a", "first b", "third b", "third c"}));
}

TEST(Controller_Subscription, One_That_Outlives_Its_Controllers_Readers_Is_Harmless) {
    int told = 0;
    auto listeners = std::make_shared<Controller_Listeners>();
    Controller_Subscription kept{listeners, listeners->Add([&](const Controller_Event&) { ++told; })};
    listeners->Emit(Message("a"));
    listeners.reset(); // the controller's end
    // Cancelling, and then assigning over the cancelled subscription, must both work after the
    // test has given up its pointer.
    kept.Cancel();
    kept = Controller_Subscription{};
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace talvo
