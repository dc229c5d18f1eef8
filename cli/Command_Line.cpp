/*
 * Turns the program's arguments into a parsed command and holds the table of all commands that
 * parsing, help and running share. Each command is declared as a spec with its texts, options,
 * operand check and run function, and Entry wraps it so that differently typed specs fit into one
 * table. Parse_Command_Line handles the program's own options first and passes everything else to
 * the entry found by name. Nothing is run here: the caller gets the values, an error or a help
 * request and acts on it.
 */
#include "cli/Command_Line.h"

#include <memory>

#include "cli/Commands.h"
#include "cli/Option_Groups.h"
#include "cli/Report_Command.h"

namespace talvo::cli {

namespace {

// A command's options struct kept behind the table's one entry type.
template <class T> Command_Entry Entry(Command_Spec<T> declared) {
    // Both functions of the entry share this one constant spec, which lives as long as either of
    // them does.
    const auto spec = std::make_shared<const Command_Spec<T>>(Documented(std::move(declared)));
    return {spec->Doc,
            [spec](const QStringList& args) {
                // Copies the typed result into the common form. The options struct travels in
                // Values, and the entry's run function takes it out again by its type T, so it
                // must be given options that the same command's parser made.
                Parsed<T> parsed = Parse_With(*spec, args);
                Parsed_Command_Line out;
                out.Command = spec->Doc.Name;
                out.Values = std::move(parsed.Values);
                out.Error = parsed.Error;
                out.Help = parsed.Help;
                return out;
            },
            [spec](const Command_Options& options) { return spec->Run(std::get<T>(options)); }};
}

// status, tools and reset: the one address; send: the address and the file.
template <class T> std::function<QString(T&, const QStringList&)> Address_Operand(const char* command) {
    // Keeps only the pointer to the command's name, so the name must outlive the function, as the
    // string literals passed below do.
    return [command](T& o, const QStringList& operands) {
        return One_Address(QLatin1String(command), operands, 1, o.Address);
    };
}

Command_Spec<Status_Options> Status_Command_Spec() {
    Command_Spec<Status_Options> spec;
    spec.Doc = {
        QStringLiteral("status"),
        QStringLiteral("one status of a controller"),
        QStringLiteral("ADDRESS"),
        QStringLiteral("Connects to the controller, waits for one status and prints its identity, state,\n"
                       "progress, running file, job time, jobs and link health.\n"),
        QStringLiteral("0 shown; 64 usage; 69 no answer."),
        {},
        {}};
    // Names the member that the option sets, so that a new switch needs a member in the options
    // struct and one line here.
    spec.Options = {Flag("--json", "prints one JSON object instead", &Status_Options::Json)};
    spec.Operands = Address_Operand<Status_Options>("status");
    spec.Run = Run_Status;
    return spec;
}

Command_Spec<Send_Options> Send_Command_Spec() {
    Command_Spec<Send_Options> spec;
    spec.Doc = {
        QStringLiteral("send"),
        QStringLiteral("send an NC file to the controller's USB drive"),
        QStringLiteral("ADDRESS FILE"),
        QStringLiteral("Sends an NC file (.nc .txt .cnc .tap .eia, below 2 GB) to the USB drive of the\n"
                       "controller.\n"),
        QStringLiteral(
            "0 sent; 1 no response; 2 no USB drive; 3 transfer error; 4 cancelled on the\n"
            "controller; 5 USB write failed; 64 usage; 69 no answer; 75 the machine is machining."),
        {},
        {}};
    spec.Options = {
        {{QStringLiteral("--folder"),
          QStringLiteral("NAME"),
          QStringLiteral("into folder NAME (its first 30 bytes; default: the drive's root folder)"),
          Arity::Value,
          {}},
         [](Send_Options& o, const QString& value) {
             // The name is stored as given; an empty string returned means that the value was
             // accepted.
             o.Folder = value;
             return QString();
         }}};
    spec.Operands = [](Send_Options& o, const QStringList& operands) {
        // Asks for two operands here, where the commands with an address alone ask for one.
        const QString error = One_Address(QStringLiteral("send"), operands, 2, o.Address);
        // The second operand is read only when the check found no error, because with too few
        // operands there would be no element 1.
        if (error.isEmpty())
            o.File = operands[1];
        return error;
    };
    spec.Run = Run_Send;
    return spec;
}

Command_Spec<Tools_Options> Tools_Command_Spec() {
    Command_Spec<Tools_Options> spec;
    spec.Doc = {
        QStringLiteral("tools"),
        QStringLiteral("read the tool table"),
        QStringLiteral("ADDRESS"),
        QStringLiteral("Reads the controller's tool table (32 or 100 tools) and prints number and name of\n"
                       "each; what changed since the last read of the same controller goes to standard\n"
                       "error.\n"),
        QStringLiteral("0 read (--diff: no changes); 1 --diff: some changes; 64 usage; 69 no answer;\n"
                       "73 the report could not be written."),
        {},
        {}};
    // --report and --diff are independent members, so the parser itself does not exclude one with
    // the other here; what a combination does is up to Run_Tools.
    spec.Options = {Flag("--json", "prints a JSON array", &Tools_Options::Json),
                    Flag("--report",
                         "also writes the tool report text file and its changes file into the\n"
                         "current folder and prints the report's path",
                         &Tools_Options::Report),
                    Flag("--diff", "prints only the changes", &Tools_Options::Diff)};
    spec.Operands = Address_Operand<Tools_Options>("tools");
    spec.Run = Run_Tools;
    return spec;
}

Command_Spec<Reset_Options> Reset_Command_Spec() {
    Command_Spec<Reset_Options> spec;
    spec.Doc = {QStringLiteral("reset"),
                QStringLiteral("reset the job counter"),
                QStringLiteral("ADDRESS"),
                QStringLiteral("Resets the controller's job counter.\n"),
                QStringLiteral("0 once acknowledged; 64 usage; 69 the controller falls silent first."),
                {},
                {}};
    // The only command among these four without options of its own, so Options stays empty.
    spec.Operands = Address_Operand<Reset_Options>("reset");
    spec.Run = Run_Reset;
    return spec;
}

QString Program_Help_Text() {
    QString text = QStringLiteral("Usage: talvo COMMAND ...\n"
                                  "The TALVO Link controller companion on the command line.\n"
                                  "\n"
                                  "Commands:\n");
    // The list comes from the table, so a new entry shows up here by itself. The exit codes in the
    // text below are written by hand and have to be kept in step with those in the specs.
    for (const Command_Entry& entry : Command_Table())
        text += QStringLiteral("  ") + Usage_Text(entry.Doc, 2) + QStringLiteral("\n        ") +
                entry.Doc.Summary + QLatin1Char('\n');
    return text +
           QStringLiteral(
               "\n"
               "  talvo COMMAND --help     help on one command\n"
               "  talvo --version          the program's version\n"
               "  talvo --completion SHELL the completion script for bash, zsh or fish\n"
               "\n"
               "ADDRESS is the controller's IPv4 address. Exit codes: 0 done, 1-5 transfer results (send),\n"
               "1 the tool table changed (tools --diff), 64 usage error (nothing sent), 65 a file is not a\n"
               "log (report), 66 a file cannot be read (report), 69 no answer from the controller, 73 the\n"
               "tool report could not be written (tools --report), 75 the machine is machining: try again\n"
               "once it has stopped (send).\n");
}

} // namespace

const std::vector<Command_Entry>& Command_Table() {
    // Built once, on the first call, and constant afterwards, so the pointers that Find_Command
    // returns stay valid. The order here is the order in the program's help.
    static const std::vector<Command_Entry> table = {
        Entry(Status_Command_Spec()),    Entry(Send_Command_Spec()),      Entry(Tools_Command_Spec()),
        Entry(Reset_Command_Spec()),     Entry(Watch_Command_Spec()),     Entry(Report_Command_Spec()),
        Entry(Discovery_Command_Spec()), Entry(Dashboard_Command_Spec()),
    };
    return table;
}

// Names must match exactly, including case. Returns null for an unknown or empty name, which the
// callers use to fall back to the general help or an error.
const Command_Entry* Find_Command(const QString& name) {
    for (const Command_Entry& entry : Command_Table())
        if (entry.Doc.Name == name)
            return &entry;
    return nullptr;
}

// Looks at the first argument only to decide what is asked for. Errors are returned in the result,
// not printed, and Usage_Error_Line makes the line to show from them.
Parsed_Command_Line Parse_Command_Line(const QStringList& args) {
    Parsed_Command_Line out;
    // value() gives an empty string when there is no such argument, where indexing would be out of
    // range.
    const QString first = args.value(0);
    if (args.isEmpty())
        out.Error = QStringLiteral("a command is missing");
    else if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
             first == QLatin1String("help")) {
        out.Help = true;
        // "help send" asks for the help on send. An unknown name after help is not an error:
        // Command stays empty and the general help is shown.
        if (Find_Command(args.value(1)))
            out.Command = args[1];
    } else if (first == QLatin1String("--version"))
        out.Version = true;
    else if (first == QLatin1String("--completion")) {
        out.Completion = args.value(1);
        // Exactly one shell name must follow. A missing name and an unknown shell both end in the
        // same error, since an empty script stands for a shell that is not supported.
        if (args.size() != 2 || Completion_Script(out.Completion).isEmpty())
            out.Error = QStringLiteral("--completion needs bash, zsh or fish");
    } else if (const Command_Entry* entry = Find_Command(first))
        out = entry->Parse(args.mid(1));
    else
        out.Error = first.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown option '%1'").arg(first)
                                                       : QStringLiteral("unknown command '%1'").arg(first);
    return out;
}

QString Help_Text(const QString& command) {
    const Command_Entry* entry = Find_Command(command);
    // An empty command name is found in no entry and therefore gives the program's general help.
    return entry ? Command_Help_Text(entry->Doc) : Program_Help_Text();
}

QString Usage_Error_Line(const Parsed_Command_Line& parsed) {
    // Points to the help that fits: an error within send gives "talvo send --help", while a
    // missing or unknown command leaves Command empty and gives "talvo --help".
    const QString help = parsed.Command.isEmpty() ? QStringLiteral("talvo --help")
                                                  : QStringLiteral("talvo %1 --help").arg(parsed.Command);
    // Both texts are filled in by one call, so that a "%2" typed by the user and quoted in the
    // error is not taken for a placeholder.
    return QStringLiteral("%1 (see %2)").arg(parsed.Error, help);
}

} // namespace talvo::cli
