#pragma once
// How the program was started: from a terminal (the current folder is the working folder) or from
// the desktop's menu or a file manager (a folder of the user's own), and which file it was asked to
// open, if any.

#include <optional>

#include <QString>
#include <QStringList>

namespace talvo {

struct Launch_Options {
    // Work in the per-user data folder instead of the current folder (the menu entry asks for it).
    bool User_Data_Folder = false;
    // A file to choose as if it had been dropped on the main window.
    QString File;
};

// The command line after the program's name. An empty result with an error text for a usage error.
struct Launch_Parse {
    std::optional<Launch_Options> Options;
    QString Error; // one line for the operator
    bool Help = false;
    bool Version = false;
};
Launch_Parse Parse_Launch_Arguments(const QStringList& arguments);

// Usage text of the program.
QString Launch_Usage();

// "$XDG_DATA_HOME/talvo-link" (on Linux ~/.local/share/talvo-link when XDG_DATA_HOME is unset), the
// platform's own per-user data folder elsewhere.
QString User_Data_Folder();

// Makes folder the working folder, creating it when missing. Empty on success, else the reason.
QString Enter_Working_Folder(const QString& folder);

} // namespace talvo
