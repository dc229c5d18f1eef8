#pragma once
// The command line of `talvo`: commands, options, the usage texts and the exit codes.

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace talvo::cli {

// Exit codes beside the transfer's result codes 1..5 (sysexits.h values).
enum Exit_Code : int {
    Exit_Ok = 0,
    Exit_Usage = 64,
    Exit_Data_Error = 65,
    Exit_No_Input = 66,
    Exit_No_Answer = 69,
    Exit_Cannot_Create = 73,
    Exit_Try_Later = 75,
};

// One receive port each, 11000 to 11050.
constexpr int Most_Controllers = 51;

struct Options {
    QString Command; // status, send, tools, reset, watch, discovery
    std::vector<std::string> Addresses;
    QString File;
    QString Folder;
    bool Json = false;
    bool Report = false;
    bool Diff = false; // tools: print only what changed since the last read
    QString Job_Log;
    QString State_Log;
    QString Mqtt;
    QString Topic = QStringLiteral("talvo");
    // Home Assistant discovery: the prefix (watch: null when off); discovery --remove CONTROLLER...
    QString Discovery_Prefix;
    bool Remove = false;
    QStringList Controllers;
};

struct Parsed_Command_Line {
    Options Values;
    QString Error;    // one line; set for every usage error
    QString Help_For; // "" for the general help, or a command name
    bool Help = false;
    bool Version = false;
};

// args without the program name.
Parsed_Command_Line Parse_Command_Line(const QStringList& args);

QString Help_Text(const QString& command);

} // namespace talvo::cli
