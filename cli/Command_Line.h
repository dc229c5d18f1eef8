#pragma once
// The command line of `talvo`: the table of its commands (each with its options, declared once),
// the parse of an argument list against it, the texts made from it, and the exit codes.

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "cli/Command_Options.h"
#include "cli/Option_Table.h"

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

struct Parsed_Command_Line {
    QString Command;        // the command's name, once known
    Command_Options Values; // the command's own options struct
    QString Error;          // one line; set for every usage error
    bool Help = false;      // the help of Command, or the program's when Command is empty
    bool Version = false;
    QString Completion; // --completion SHELL: the shell
};

// One command of the table: its documentation, its parse (args after its name) and its run.
struct Command_Entry {
    Command_Doc Doc;
    std::function<Parsed_Command_Line(const QStringList&)> Parse;
    std::function<int(const Command_Options&)> Run;
};

// Every command of talvo, in the order the help lists them.
const std::vector<Command_Entry>& Command_Table();
const Command_Entry* Find_Command(const QString& name);

// args without the program name.
Parsed_Command_Line Parse_Command_Line(const QStringList& args);
// The help of one command, or the program's for "".
QString Help_Text(const QString& command);
// The error line as printed, with where to read more.
QString Usage_Error_Line(const Parsed_Command_Line& parsed);
// The completion script for bash, zsh or fish ("" for another shell).
QString Completion_Script(const QString& shell);

} // namespace talvo::cli
