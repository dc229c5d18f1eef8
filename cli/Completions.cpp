// The shell completions of talvo, made from the command table: the commands, each one's options,
// and the values an option takes (files, or a fixed list of words).
#include <map>

#include "cli/Command_Line.h"

namespace talvo::cli {

namespace {

// An Arity::After_Equals option is left out: its value is joined to the name, so the word after it
// is not its value.
bool Takes_Value(const Option_Doc& o) {
    return o.Takes == Arity::Value || o.Takes == Arity::Values;
}

bool Takes_File(const Option_Doc& o) {
    // Decided by the placeholder alone: only an option whose value is named exactly FILE gets file
    // names offered.
    return o.Value_Name == QLatin1String("FILE");
}

// An option's help on one line, for a shell's menu, inside single quotes.
QString Quoted_Summary(const Option_Doc& o, const QString& quote_escape) {
    // Works on a copy of the table's text. The escape for a single quote comes from the caller
    // because shells differ: zsh must close and reopen the string ('\''), while fish accepts \'
    // inside it.
    QString text = o.Help;
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\''), quote_escape);
    return text;
}

QString Bash_Values_Case() {
    // Every option that takes a value, once: the same name takes the same kind of value everywhere.
    std::map<QString, QString> actions;
    // Keying by name folds an option shared by several commands into one case arm; if two
    // declarations differed, the later command's would win.
    for (const Command_Entry& command : Command_Table())
        for (const Option_Doc& o : command.Doc.Options) {
            if (!Takes_Value(o))
                continue;
            // FILE is tested before Choices, so file names win if an option has both. The last
            // branch offers nothing, which still matters: its arm returns before option names are
            // suggested where a value belongs.
            if (Takes_File(o))
                actions[o.Name] = QStringLiteral("COMPREPLY=($(compgen -f -- \"$cur\"))");
            else if (!o.Choices.isEmpty())
                actions[o.Name] =
                    QStringLiteral("COMPREPLY=($(compgen -W \"%1\" -- \"$cur\"))").arg(o.Choices.join(' '));
            else
                actions[o.Name] = QStringLiteral("COMPREPLY=()");
        }
    QString text = QStringLiteral("    case $prev in\n");
    for (const auto& [name, action] : actions)
        text += QStringLiteral("        %1) %2; return ;;\n").arg(name, action);
    return text + QStringLiteral("    esac\n");
}

QString Bash_Script() {
    QStringList names;
    QString options = QStringLiteral("    case ${COMP_WORDS[1]} in\n");
    for (const Command_Entry& command : Command_Table()) {
        names << command.Doc.Name;
        QStringList words;
        // An After_Equals option is offered in two forms, for example --name and --name=, because
        // it is valid with or without a value.
        for (const Option_Doc& o : command.Doc.Options)
            words << (o.Takes == Arity::After_Equals ? o.Name + QStringLiteral(" ") + o.Name + '=' : o.Name);
        words << QStringLiteral("--help");
        options += QStringLiteral("        %1) options=\"%2\" ;;\n").arg(command.Doc.Name, words.join(' '));
    }
    // An unknown first word returns here, before the value and option steps that follow in the
    // script.
    options += QStringLiteral("        *) return ;;\n    esac\n");
    // The call to arg applies only to this first literal. The case blocks are appended afterwards,
    // so a percent sign from the table is never taken for a placeholder. Their order matters too:
    // the first block sets $options, the second handles a word after a value option and returns,
    // and only then does the tail offer $options.
    return QStringLiteral(
               "# bash completion for talvo (made by talvo --completion bash)\n"
               "_talvo() {\n"
               "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} options\n"
               "    COMPREPLY=()\n"
               "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
               "        COMPREPLY=($(compgen -W \"%1 --help --version --completion\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    if [ \"$COMP_CWORD\" -eq 2 ] && [ \"$prev\" = --completion ]; then\n"
               "        COMPREPLY=($(compgen -W \"bash zsh fish\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n")
               .arg(names.join(' ')) +
           options + Bash_Values_Case() +
           QStringLiteral("    if [[ $cur == -* ]]; then\n"
                          "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
                          "    elif [ \"${COMP_WORDS[1]}\" = send ]; then\n"
                          "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
                          "    fi\n"
                          "}\n"
                          "complete -F _talvo talvo\n");
}

// One _arguments spec: '--name=[help]:value:action', '*' before it when it may be repeated.
QString Zsh_Spec(const Option_Doc& o) {
    // Brackets are escaped as well as quotes, because the help stands between [ and ] in the spec
    // and a bare ] would end it early.
    QString help = Quoted_Summary(o, QStringLiteral("'\\''"));
    help.replace(QLatin1Char('['), QStringLiteral("\\[")).replace(QLatin1Char(']'), QStringLiteral("\\]"));
    // Drops the two leading dashes, so --mqtt is described to the user as mqtt. Option names must
    // therefore start with "--".
    const QString value = o.Name.mid(2);
    // A single space as the action makes zsh show the value's description without offering
    // matches.
    const QString action = Takes_File(o)          ? QStringLiteral("_files")
                           : !o.Choices.isEmpty() ? QStringLiteral("(%1)").arg(o.Choices.join(' '))
                                                  : QStringLiteral(" ");
    switch (o.Takes) {
    case Arity::Flag:
        return QStringLiteral("'%1[%2]'").arg(o.Name, help);
    case Arity::After_Equals:
        // "=-" demands the value in the same word, after the equals sign, and the double colon
        // makes it optional.
        return QStringLiteral("'%1=-[%2]::%3:%4'").arg(o.Name, help, value, action);
    case Arity::Values:
        return QStringLiteral("'*%1=[%2]:%3:%4'").arg(o.Name, help, value, action);
    case Arity::Value:
        break;
    }
    // The arguments are passed to arg in one call, which substitutes them in a single pass;
    // chained calls would also replace a "%3" occurring inside the help text.
    return QStringLiteral("'%1=[%2]:%3:%4'").arg(o.Name, help, value, action);
}

QString Zsh_Script() {
    QString commands, cases;
    for (const Command_Entry& command : Command_Table()) {
        QString summary = command.Doc.Summary;
        // _describe splits each entry at the first colon, so a command name must not contain one.
        commands += QStringLiteral("        '%1:%2'\n")
                        .arg(command.Doc.Name, summary.replace('\'', QStringLiteral("'\\''")));
        QStringList specs;
        for (const Option_Doc& o : command.Doc.Options)
            specs << Zsh_Spec(o);
        // Only send completes file names for its plain arguments; the other commands get a label
        // and no matches.
        specs << QStringLiteral("'--help[the command'\\''s help]'")
              << (command.Doc.Name == QLatin1String("send") ? QStringLiteral("'*:file:_files'")
                                                            : QStringLiteral("'*:argument: '"));
        // The specs are joined by a backslash and a line break, so the shell reads them as one
        // _arguments call, closed by ";;" after the last.
        cases += QStringLiteral("        %1)\n            _arguments \\\n                %2 ;;\n")
                     .arg(command.Doc.Name, specs.join(QStringLiteral(" \\\n                ")));
    }
    // The generated function reads the command from words[2] before shifting. The shift drops the
    // program name, so _arguments sees the command as its first word, and CURRENT is lowered by
    // one to keep pointing at the cursor's word.
    return QStringLiteral("#compdef talvo\n"
                          "# zsh completion for talvo (made by talvo --completion zsh)\n"
                          "_talvo() {\n"
                          "    local -a commands\n"
                          "    commands=(\n%1    )\n"
                          "    if (( CURRENT == 2 )); then\n"
                          "        _describe -t commands 'talvo command' commands\n"
                          "        return\n"
                          "    fi\n"
                          "    local command=${words[2]}\n"
                          "    shift words\n"
                          "    (( CURRENT-- ))\n"
                          "    case $command in\n%2    esac\n"
                          "}\n"
                          "_talvo \"$@\"\n")
        .arg(commands, cases);
}

QString Fish_Script() {
    // The -f line turns file names off for the whole program; the entries below turn them back on
    // with -F where a file is expected.
    QString text = QStringLiteral("# fish completion for talvo (made by talvo --completion fish)\n"
                                  "complete -c talvo -f\n");
    for (const Command_Entry& command : Command_Table()) {
        QString summary = command.Doc.Summary;
        text += QStringLiteral("complete -c talvo -n __fish_use_subcommand -a %1 -d '%2'\n")
                    .arg(command.Doc.Name, summary.replace('\'', QStringLiteral("\\'")));
        // This condition ties an option to its command, so it is offered only once that command's
        // name is on the line.
        const QString when =
            QStringLiteral("complete -c talvo -n '__fish_seen_subcommand_from %1'").arg(command.Doc.Name);
        for (const Option_Doc& o : command.Doc.Options) {
            QString value;
            // -r requires a value and -F offers files for it; -x requires a value and offers no
            // files. An After_Equals option keeps value empty and is completed like a flag.
            if (Takes_Value(o))
                value = Takes_File(o)          ? QStringLiteral(" -r -F")
                        : !o.Choices.isEmpty() ? QStringLiteral(" -x -a '%1'").arg(o.Choices.join(' '))
                                               : QStringLiteral(" -x");
            text += QStringLiteral("%1 -l %2%3 -d '%4'\n")
                        .arg(when, o.Name.mid(2), value, Quoted_Summary(o, "\\'"));
        }
        if (command.Doc.Name == QLatin1String("send"))
            text += when + QStringLiteral(" -F\n");
    }
    return text;
}

} // namespace

QString Completion_Script(const QString& shell) {
    if (shell == QLatin1String("bash"))
        return Bash_Script();
    if (shell == QLatin1String("zsh"))
        return Zsh_Script();
    if (shell == QLatin1String("fish"))
        return Fish_Script();
    return {};
}

} // namespace talvo::cli
