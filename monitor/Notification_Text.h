#pragma once
// What a notification says about a machine event: a summary naming the machine and what
// happened, a body with the details, and whether it is urgent.

#include <optional>

#include <QString>

#include "monitor/Machine_Events.h"

namespace talvo {

struct Notification {
    QString Summary;
    QString Body;
    bool Critical = false; // alarms and a lost link
};

// Nothing for events that are not notified (a job-counter reset goes to the job log only).
// machine is the caption the window shows ("TALVO" when no name is set).
std::optional<Notification> Notification_For(const Machine_Event& event, const QString& machine,
                                             const QString& controller_ip);

} // namespace talvo
