#pragma once
// Where and what to push: the [Push] section of TALVO_Link.ini for the window, the options of
// `talvo watch` for the command line; both checked into ready targets here. A token comes from
// the ini file or a file, never from a command line, and is never part of a text this gives.

#include <optional>

#include <QString>
#include <QStringList>

#include "monitor/Event_Switches.h"
#include "push/Push_Message.h"
#include "push/Push_Sender.h"

namespace talvo::push {

struct Push_Settings {
    QStringList Targets; // http:// or https:// addresses
    Push_Format Format = Push_Format::Json;
    QString Token;      // the Authorization value, or a bare token sent as "Bearer <token>"
    QString Token_File; // read when Token is empty
    QString Ca_File;    // PEM certificates trusted besides the system's
    Event_Switches Events;
    bool On() const { return !Targets.isEmpty(); }
};

// The [Push] section; a missing file or section: push off. Unreadable values are said in error
// (one line, no token), and push stays off.
Push_Settings Load_Push_Settings(const QString& ini_path, QString& error);

struct Push_Plan {
    std::vector<Target_Options> Targets;
    Event_Switches Events;
};

// Checks the addresses, reads the token file and the CA file. Nothing, and one line in error
// naming what is wrong (never the token), when anything is.
std::optional<Push_Plan> Make_Push_Plan(const Push_Settings& settings, QString& error);

} // namespace talvo::push
