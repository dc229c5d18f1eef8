#pragma once
// Push for one program: every target of a plan, each with its own queue, fed from machine events.
// Post() only formats and hands over through the event loop, so the poll tick or transfer that
// raised the event never waits for a network. Lives on a thread with an event loop (the main one).

#include <memory>
#include <vector>

#include <QNetworkAccessManager>
#include <QObject>

#include "push/Push_Settings.h"

namespace talvo::push {

class Push_Service : public QObject {
    Q_OBJECT
  public:
    Push_Service(Push_Plan plan, Push_Sender::Say say);
    ~Push_Service() override;

    // One message per target for an event its switches let through. Any thread.
    void Post(const Machine_Event& event, const Event_Context& context);

    bool On() const { return !Senders.empty(); }
    const std::vector<std::unique_ptr<Push_Sender>>& Targets() const { return Senders; }

  private:
    Push_Plan Plan;
    QNetworkAccessManager Network;
    std::vector<std::unique_ptr<Push_Sender>> Senders;
};

} // namespace talvo::push
