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
    Exit_No_Answer = 69,
    Exit_Cannot_Create = 73,
    Exit_Try_Later = 75,
};

// One receive port each, 11000 to 11050.
constexpr int Most_Controllers = 51;

struct Options {
    QString Command; // status, send, tools, reset, watch
    std::vector<std::string> Addresses;
    QString File;
    QString Folder;
    bool Json = false;
    bool Report = false;
    QString Job_Log;
    QString Mqtt;
    QString Topic = QStringLiteral("talvo");
    // Push: targets, their format, and files for the token and extra CAs; the events' list.
    QStringList Push;
    QString Push_Format = QStringLiteral("json");
    QString Push_Token_File;
    QString Push_Events = QStringLiteral("all");
    QString Push_Ca;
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
