/*
 * Scans an argument list against a command's declared options and builds the usage and help texts
 * from the same declarations. The scan walks the arguments once, passes each option's value with
 * its index to the caller's set function, and itself keeps only the operands and the names given.
 * The first error ends it and is returned in the result. The texts and the missing-option error
 * share one spelling of an option, so they cannot disagree. All of this reads doc.Options, so a
 * spec has to go through Documented() first.
 */
#include "cli/Option_Table.h"

namespace talvo::cli {

namespace {

constexpr int Line_Width = 100;

// Exact match only, no abbreviations. index is the position that Parse_With uses in spec.Options;
// it means nothing when null is returned.
const Option_Doc* Find_Option(const Command_Doc& doc, const QString& name, std::size_t& index) {
    for (index = 0; index < doc.Options.size(); ++index)
        if (doc.Options[index].Name == name)
            return &doc.Options[index];
    return nullptr;
}

// Shows how the value is attached: "--json", "--discovery[=PREFIX]" or "--topic PREFIX".
QString Option_Usage(const Option_Doc& o) {
    switch (o.Takes) {
    case Arity::Flag:
        return o.Name;
    case Arity::After_Equals:
        return QStringLiteral("%1[=%2]").arg(o.Name, o.Value_Name);
    case Arity::Value:
    case Arity::Values:
        break;
    }
    return o.Name + QLatin1Char(' ') + o.Value_Name;
}

} // namespace

Scan_Result Scan_Arguments(const Command_Doc& doc, const QStringList& args,
                           const std::function<QString(std::size_t, const QString&)>& set) {
    Scan_Result r;
    auto fail = [&](const QString& error) {
        r.Error = error;
        return r;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        // Ends the scan at once, so help is shown even if required options are missing or later
        // arguments are wrong. An error before it still comes first.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            r.Help = true;
            return r;
        }
        // Everything after "--" is an operand, even with a leading dash. break, not return, so
        // that the required options are still checked.
        if (name == QLatin1String("--")) {
            r.Operands += args.mid(i + 1);
            break;
        }
        // A lone "-" counts as an operand; any other single-dash word is refused, "-5" included.
        if (!name.startsWith(QLatin1String("--"))) {
            if (name.startsWith(QLatin1Char('-')) && name.size() > 1)
                return fail(QStringLiteral("unknown option '%1' for %2").arg(name, doc.Name));
            r.Operands << name;
            continue;
        }
        QString value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        const bool has_value = eq > 0;
        if (has_value) {
            value = name.mid(eq + 1);
            // A null value tells the setter that none was given, so an empty one must not be null,
            // or "--discovery=" would look like a bare "--discovery".
            if (value.isNull())
                value = QStringLiteral(""); // "--name=": given, and empty
            name = name.left(eq);
        }
        std::size_t index = 0;
        const Option_Doc* option = Find_Option(doc, name, index);
        if (!option)
            return fail(QStringLiteral("unknown option '%1' for %2").arg(name, doc.Name));
        if (option->Takes == Arity::Flag && has_value)
            return fail(QStringLiteral("option '%1' takes no value").arg(name));
        // After_Equals is left out on purpose: the word after a bare "--discovery" stays an
        // operand.
        if ((option->Takes == Arity::Value || option->Takes == Arity::Values) && !has_value) {
            if (i + 1 >= args.size())
                return fail(QStringLiteral("option '%1' needs a value").arg(name));
            // The next argument is taken whatever it looks like: "--topic --json" makes "--json"
            // the topic.
            value = args[++i];
        }
        // Flags may be repeated without effect, and Values options collect.
        const bool once = option->Takes == Arity::Value || option->Takes == Arity::After_Equals;
        if (once && r.Given.contains(name))
            return fail(QStringLiteral("option '%1' is given twice").arg(name));
        r.Given.insert(name);
        if (const QString error = set(index, value); !error.isEmpty())
            return fail(error);
    }
    // Checked after the loop because options may come in any order. A required name that is not
    // among doc.Options is skipped without an error.
    for (const QString& name : doc.Required) {
        std::size_t index = 0;
        const Option_Doc* option = Find_Option(doc, name, index);
        if (option && !r.Given.contains(name))
            return fail(QStringLiteral("%1: %2 is missing").arg(doc.Name, Option_Usage(*option)));
    }
    return r;
}

// Orders the words as required options, operands, then the optional ones in brackets, with "..."
// after those that may be repeated.
QString Usage_Text(const Command_Doc& doc, int lead_width) {
    QStringList words;
    for (const Option_Doc& o : doc.Options)
        if (doc.Required.contains(o.Name))
            words << Option_Usage(o);
    if (!doc.Operands.isEmpty())
        words << doc.Operands;
    for (const Option_Doc& o : doc.Options)
        if (!doc.Required.contains(o.Name))
            words << QStringLiteral("[%1]%2").arg(Option_Usage(o), o.Takes == Arity::Values ? "..." : "");
    // Continued lines start below the first word after the command's name.
    const QString lead = QStringLiteral("talvo ") + doc.Name;
    // lead_width is the column at which the caller prints the text. For dashboard after "Usage: "
    // that is 15 + 7 = 22 spaces.
    const QString indent(lead.size() + lead_width, QLatin1Char(' '));
    QString text = lead;
    qsizetype width = indent.size();
    for (const QString& word : words) {
        // width includes the caller's columns on the first line too. A word is never split, so one
        // that is too long gets a line of its own and sticks out.
        if (width + 1 + word.size() > Line_Width) {
            text += QLatin1Char('\n') + indent;
            width = indent.size();
        }
        text += QLatin1Char(' ') + word;
        width += 1 + word.size();
    }
    return text;
}

QString Options_Text(const std::vector<Option_Doc>& options) {
    qsizetype column = 0;
    // The 4 is two spaces before the option and at least two after the longest one: "--mqtt
    // HOST[:PORT]" has 18 characters, so the help starts at column 22.
    for (const Option_Doc& o : options)
        column = std::max(column, Option_Usage(o).size() + 4);
    QString text;
    for (const Option_Doc& o : options) {
        const QStringList lines = o.Help.split(QLatin1Char('\n'));
        text += QStringLiteral("  ") + Option_Usage(o).leftJustified(column - 2) + lines.first() +
                QLatin1Char('\n');
        for (qsizetype i = 1; i < lines.size(); ++i)
            text += QString(column, QLatin1Char(' ')) + lines[i] + QLatin1Char('\n');
    }
    return text;
}

QString Command_Help_Text(const Command_Doc& doc) {
    // 7 is the length of "Usage: ". Description has to end with a newline, as the next heading is
    // appended directly.
    QString text = QStringLiteral("Usage: ") + Usage_Text(doc, 7) + QLatin1Char('\n') + doc.Description;
    if (!doc.Options.empty())
        text += QStringLiteral("Options:\n") + Options_Text(doc.Options);
    if (!doc.Exit_Codes.isEmpty())
        text += QStringLiteral("Exit code: ") + doc.Exit_Codes + QLatin1Char('\n');
    return text;
}

} // namespace talvo::cli
