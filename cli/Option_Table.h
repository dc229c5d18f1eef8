#pragma once
// The machinery of talvo's command table: each option declared once (its name, value, help line
// and how its value is taken and checked), the scan of an argument list against a command's
// options, and the texts made from the declarations (help, usage, shell completions).

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>

namespace talvo::cli {

enum class Arity {
    Flag,         // --json
    Value,        // --folder NAME or --folder=NAME, once
    Values,       // --push URL, as often as wanted
    After_Equals, // --discovery or --discovery=PREFIX: the value only after '='
};

struct Option_Doc {
    QString Name;       // "--job-log"
    QString Value_Name; // "FILE"; empty for a flag
    QString Help;       // '\n' starts a further line
    Arity Takes = Arity::Flag;
    QStringList Choices; // the values a shell offers; files when Value_Name is FILE
};

// The options given, by name.
using Given_Options = QSet<QString>;

template <class T> struct Option {
    Option_Doc Doc;
    // Stores the value (null for a flag or a bare After_Equals); the usage error, or "".
    std::function<QString(T&, const QString&)> Set;
};

struct Command_Doc {
    QString Name;
    QString Summary;      // one line
    QString Operands;     // "ADDRESS FILE", "[NAME=]ADDRESS...", ""
    QString Description;  // the help's text between the usage and the options
    QString Exit_Codes;   // "0 shown; 64 usage; 69 no answer."
    QStringList Required; // options the command cannot do without
    std::vector<Option_Doc> Options;
};

struct Scan_Result {
    QStringList Operands;
    Given_Options Given;
    QString Error;
    bool Help = false;
};

// args after the command's name, against doc's options; set(i, value) stores the i-th option's value.
Scan_Result Scan_Arguments(const Command_Doc& doc, const QStringList& args,
                           const std::function<QString(std::size_t, const QString&)>& set);

template <class T> struct Command_Spec {
    Command_Doc Doc; // its Options are filled from Options by Documented()
    std::vector<Option<T>> Options;
    std::function<QString(T&, const QStringList&)> Operands; // the arguments that are not options
    std::function<QString(T&, const Given_Options&)> Check;  // after everything is stored; may be empty
    int (*Run)(const T&) = nullptr;
};

template <class T> Command_Spec<T> Documented(Command_Spec<T> spec) {
    for (const Option<T>& option : spec.Options)
        spec.Doc.Options.push_back(option.Doc);
    return spec;
}

template <class T> struct Parsed {
    T Values;
    QString Error; // one line
    bool Help = false;
};

template <class T> Parsed<T> Parse_With(const Command_Spec<T>& spec, const QStringList& args) {
    Parsed<T> out;
    const Scan_Result scan = Scan_Arguments(spec.Doc, args, [&](std::size_t i, const QString& value) {
        return spec.Options[i].Set(out.Values, value);
    });
    out.Help = scan.Help;
    out.Error = scan.Error;
    if (out.Help || !out.Error.isEmpty())
        return out;
    out.Error = spec.Operands(out.Values, scan.Operands);
    if (out.Error.isEmpty() && spec.Check)
        out.Error = spec.Check(out.Values, scan.Given);
    return out;
}

// A shared group's options (declared once over the group's struct G) onto a command's struct T
// that holds the group as member; only the names listed, when some are.
template <class T, class G>
void Add_Group(std::vector<Option<T>>& to, const std::vector<Option<G>>& group, G T::*member,
               std::initializer_list<const char*> only = {}) {
    for (const Option<G>& option : group) {
        if (only.size() > 0 && std::none_of(only.begin(), only.end(), [&](const char* name) {
                return option.Doc.Name == QLatin1String(name);
            }))
            continue;
        to.push_back(
            {option.Doc, [set = option.Set, member](T& o, const QString& v) { return set(o.*member, v); }});
    }
}

// "talvo watch [NAME=]ADDRESS... [--json] ...", wrapped below 100 columns when it starts at
// column lead_width.
QString Usage_Text(const Command_Doc& doc, int lead_width);
// Usage, description, the options and the exit codes.
QString Command_Help_Text(const Command_Doc& doc);
// The options of doc, one entry each, aligned.
QString Options_Text(const std::vector<Option_Doc>& options);

} // namespace talvo::cli
