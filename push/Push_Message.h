#pragma once
// One push message per machine event, in the two forms a target takes: a web hook's JSON object,
// or ntfy's publish form (the text as body; title, priority and tags in headers). The texts are
// those of the desktop notification.

#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "monitor/Event_Switches.h"
#include "monitor/Machine_Events.h"

namespace talvo::push {

enum class Push_Format { Json, Ntfy };

// "json" or "ntfy"; nothing for anything else.
std::optional<Push_Format> Parse_Format(const QString& text);

struct Push_Message {
    QByteArray Body;
    QByteArray Content_Type;
    std::vector<std::pair<QByteArray, QByteArray>> Headers; // besides Content-Type and Authorization
};

// What the event is about, as the caller knows it when the event comes.
struct Event_Context {
    QString Machine;   // the window's caption, or the controller's name where there is none
    QString Address;   // the controller's IPv4 address
    QJsonObject State; // the state object of `talvo status --json`; empty when not known
};

// "job_finished", "alarm_raised", "alarm_cleared", "tool_change", "link_lost", "link_back",
// "transfer_ended", "job_count_reset".
QString Event_Name(Event_Kind kind);

// The message for an event; nothing for events that are never notified.
std::optional<Push_Message> Message_For(const Machine_Event& event, const Event_Context& context,
                                        Push_Format format);

// The kinds of event a target hears: "all", or a comma-separated list of the notification
// switches' keys (job_finished, alarm, tool_change, link, transfer; any case). Nothing and the
// offending word in error when the list is not understood.
std::optional<Event_Switches> Parse_Event_List(const QString& list, QString& error);
// The list's words for the switches, comma-separated.
QString Event_List_Text(const Event_Switches& switches);

} // namespace talvo::push
