#pragma once
// What each command of `talvo` is given, one struct per command; the groups that several commands
// share (MQTT, HTTP, push, logs) are one struct each. Filled by the command table (Command_Line.cpp).

#include <map>
#include <string>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>

#include "report/Report_Output.h"

namespace talvo::cli {

// --mqtt HOST[:PORT], --topic PREFIX
struct Mqtt_Options {
    QString Broker; // empty: none
    QString Topic = QStringLiteral("talvo");
};

// --http [HOST:]PORT, --http-token FILE, --http-allow-host NAME...
struct Http_Options {
    QString Listen;     // empty: no dashboard
    QString Token_File; // null: no token asked
    QStringList Allow_Hosts;
    std::vector<talvo::Shift> Shifts;  // --shift: the board's figures of the current one; none: the day
    std::map<QString, QString> Groups; // --group: machine (address or controller name) -> its group
};

// --push URL... and how the messages are made.
struct Push_Options {
    QStringList Targets;
    QString Format = QStringLiteral("json");
    QString Token_File;
    QString Events = QStringLiteral("all");
    QString Ca_File;
};

// --job-log FILE, --state-log FILE (null: not written)
struct Log_Options {
    QString Job_Log;
    QString State_Log;
};

struct Status_Options {
    std::string Address;
    bool Json = false;
};

struct Send_Options {
    std::string Address;
    QString File;
    QString Folder;
};

struct Tools_Options {
    std::string Address;
    bool Json = false;
    bool Report = false;
    bool Diff = false; // print only what changed since the last read
};

struct Reset_Options {
    std::string Address;
};

struct Watch_Options {
    std::vector<std::string> Addresses;
    std::vector<QString> Machine_Names; // NAME=ADDRESS, one per address (empty: none given)
    bool Json = false;
    Log_Options Logs;
    Mqtt_Options Mqtt;
    QString Discovery_Prefix; // Home Assistant discovery; null when off
    Http_Options Http;
    Push_Options Push;
    QString Record;          // record the exchange into this file; null: none
    int Record_Max_Mb = 100; // 0: no limit
};

struct Report_Command_Options {
    QStringList State_Logs;
    QStringList Job_Logs;
    report::Report_Options Options;
    report::Report_Format Format = report::Report_Format::Text;
};

struct Discovery_Options {
    bool Remove = false;
    Mqtt_Options Mqtt;
    QString Discovery_Prefix = QStringLiteral("homeassistant");
    QStringList Controllers; // each once
};

struct Dashboard_Options {
    Mqtt_Options Mqtt;
    Http_Options Http;
    int Max_Controllers = 2000; // new controllers beyond are left out
};

using Command_Options =
    std::variant<Status_Options, Send_Options, Tools_Options, Reset_Options, Watch_Options,
                 Report_Command_Options, Discovery_Options, Dashboard_Options>;

} // namespace talvo::cli
