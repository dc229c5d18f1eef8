/*
 * Turns the command line into a parse result, and supplies the usage text and the folder steps
 * that main takes after it. Parsing resolves a relative file name against the current folder, so
 * it has to run before Enter_Working_Folder changes that folder.
 */
#include "app/Launch.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace talvo {

Launch_Parse Parse_Launch_Arguments(const QStringList& arguments) {
    Launch_Parse result;
    Launch_Options options;
    bool files_only = false;
    bool toolkit_value = false;
    for (const QString& argument : arguments) {
        // Tested before every option, so the value is skipped whatever it looks like: in
        // "-platform --help" the second word is a value and no help is asked for.
        if (toolkit_value) {
            toolkit_value = false; // the value of -platform or -display, for the toolkit
        } else if (!files_only &&
                   (argument == QStringLiteral("-platform") || argument == QStringLiteral("-display"))) {
            toolkit_value = true;
        } else if (!files_only && argument == QStringLiteral("--")) {
            // From here on a leading dash is part of a file name, so "-- -part.nc" chooses
            // "-part.nc".
            files_only = true;
        } else if (!files_only && argument == QStringLiteral("--user-data")) {
            options.User_Data_Folder = true;
        } else if (!files_only &&
                   (argument == QStringLiteral("--help") || argument == QStringLiteral("-h"))) {
            // Parsing goes on, so "--help --bogus" still ends as a usage error.
            result.Help = true;
        } else if (!files_only && argument == QStringLiteral("--version")) {
            result.Version = true;
        } else if (!files_only && argument.startsWith(u'-') && argument.size() > 1) {
            // A lone "-" is too short to reach this branch and counts as a file name.
            result.Error = QStringLiteral("unknown option %1").arg(argument);
            return result;
        } else if (options.File.isEmpty()) {
            // Made absolute now: the working folder may change before the file is opened, and a
            // running program in another folder may be the one that opens it.
            options.File = QFileInfo(argument).absoluteFilePath();
        }
        // Further files are ignored, as a drop of several files counts only the first.
    }
    // Only the last argument can leave this flag set, so the list is not empty and last() names
    // the option lacking its value.
    if (toolkit_value) {
        result.Error = QStringLiteral("%1 needs a value").arg(arguments.last());
        return result;
    }
    // Filled in only on success: main tests Options first, before Help and Version.
    result.Options = options;
    return result;
}

QString Launch_Usage() {
    return QStringLiteral("Usage: talvo-link [--user-data] [-platform NAME] [-display NAME] [FILE]\n"
                          "Desktop companion for a TALVO CNC controller.\n"
                          "\n"
                          "  FILE         an NC file to choose for sending, as if dropped on the window;\n"
                          "               a program already running in the same folder takes it\n"
                          "  --user-data  work in the per-user data folder instead of the current folder\n"
                          "  -platform NAME  the window system to use (as QT_QPA_PLATFORM)\n"
                          "  -display NAME   the X display to open the windows on (as DISPLAY)\n"
                          "  --help       this text\n"
                          "  --version    the program's version\n"
                          "\n"
                          "Exit codes: 0 ended normally, or FILE handed to the running program;\n"
                          "1 no graphical desktop, or the per-user data folder cannot be created;\n"
                          "64 usage error.\n");
}

QString User_Data_Folder() {
    // GenericDataLocation is $XDG_DATA_HOME (or ~/.local/share) on Linux.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QStringLiteral("talvo-link"));
}

QString Enter_Working_Folder(const QString& folder) {
    // mkpath also makes missing parent folders and succeeds when the folder already exists, so
    // later starts pass too.
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    if (!QDir::setCurrent(folder))
        return QStringLiteral("cannot work in the folder %1").arg(folder);
    return {};
}

} // namespace talvo
