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
    Exit_Data_Error = 65,
    Exit_No_Input = 66, // a log (report) or the dashboard's token file cannot be read
    Exit_No_Answer = 69,
    Exit_Os_Error = 71, // the dashboard's address cannot be bound
    Exit_Cannot_Create = 73,
    Exit_Try_Later = 75,
};

// One receive port each, 11000 to 11050.
constexpr int Most_Controllers = 51;
// watch NAME=ADDRESS: the longest machine name.
constexpr int Longest_Machine_Name = 64;

struct Options {
    QString Command; // status, send, tools, reset, watch, discovery, dashboard
    std::vector<std::string> Addresses;
    // watch: the machine name given as NAME=ADDRESS, one per address (empty: none given).
    std::vector<QString> Machine_Names;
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
    QString Http; // [HOST:]PORT of the dashboard
    QString Http_Token;
    QStringList Http_Allow_Hosts;
    int Max_Controllers = 2000; // dashboard: new controllers beyond are refused; -1: not a number
    // Push: targets, their format, and files for the token and extra CAs; the events' list.
    QStringList Push;
    QString Push_Format = QStringLiteral("json");
    QString Push_Token_File;
    QString Push_Events = QStringLiteral("all");
    QString Push_Ca;
    QString Record;          // watch: record the exchange into this file
    int Record_Max_Mb = 100; // 0: no limit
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

// The dashboard's options (Dashboard_Options.cpp): stores --http, --http-token and
// --http-allow-host (false for another option), checks them, and checks `talvo dashboard`.
bool Set_Web_Option(Options& options, const QString& name, const QString& value);
QString Check_Web_Options(const Options& options);
// The lines said once the dashboard listens at bound ("http://HOST:PORT/"): its addresses (each
// network address of the machine when every address is bound) and a warning when a page on a
// non-loopback address asks no token.
QStringList Web_Announcement(const Options& options, const QString& bound);
Parsed_Command_Line Check_Dashboard(Parsed_Command_Line parsed, const QStringList& positional);
QString Dashboard_Help_Text();

} // namespace talvo::cli
