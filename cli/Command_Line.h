#pragma once
// The command line of `talvo`: commands, options, the usage texts and the exit codes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

namespace talvo {
class Controller;
}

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
    bool Diff = false; // tools: print only what changed since the last read
    QString Job_Log;
    QString Mqtt;
    QString Topic = QStringLiteral("talvo");
};

struct Parsed_Command_Line {
    Options Values;
    QString Error;    // one line; set for every usage error
    QString Help_For; // "" for the general help, or a command name
    bool Help = false;
    bool Version = false;
};

// "192.168.4.1" → four octets; false for anything that is not a usable controller address.
bool Parse_Controller_Address(const std::string& text, std::array<uint8_t, 4>& octets);
// Aims a headless controller at an address already checked.
void Aim_At_Address(Controller& controller, const std::string& address);

// args without the program name.
Parsed_Command_Line Parse_Command_Line(const QStringList& args);

QString Help_Text(const QString& command);

} // namespace talvo::cli
