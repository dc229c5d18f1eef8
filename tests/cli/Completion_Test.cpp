// The shell completions that talvo makes from its command table, run in a real bash.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cli/Command_Line.h"

namespace talvo::test {
namespace {

// What bash offers for words (the last one being completed), with the script sourced.
QString Bash_Offers(const QString& script, const QStringList& words) {
    // Single quotes keep an empty last word as an array element of its own. Unquoted, {"talvo",
    // "watch", "--mqtt", ""} would give bash three elements while COMP_CWORD=3 points past them. A
    // word must therefore not hold a single quote itself.
    QStringList quoted;
    for (const QString& w : words)
        quoted << "'" + w + "'";
    QProcess bash;
    // Stands in for readline: it sets the two variables bash would set, calls the function and
    // prints its reply, one offer per line. COMP_CWORD is the index of the last word, so {"talvo",
    // "wa"} gives 2 - 1 = 1.
    bash.start("bash", {"-c", QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _talvo; "
                                             "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                  .arg(script, quoted.join(' '))
                                  .arg(words.size() - 1)});
    EXPECT_TRUE(bash.waitForFinished(10000));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
    // With an empty COMPREPLY, printf still prints one newline; trimming turns that into the ""
    // that the cases without offers expect. Newlines between offers stay.
    return QString::fromUtf8(bash.readAllStandardOutput()).trimmed();
}

TEST(Completion, Bash_Offers_Commands_Options_And_Their_Values) {
    QTemporaryDir dir;
    const QString script = dir.filePath("talvo");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cli::Completion_Script("bash").toUtf8());
    // Closing flushes the script to disk before bash sources it.
    file.close();
    QFile log(dir.filePath("log.csv"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.close();

    struct Case {
        QStringList Words;
        QString Offers;
    };
    const Case cases[] = {
        {{"talvo", "wa"}, "watch"},
        {{"talvo", "--v"}, "--version"},
        {{"talvo", "--completion", "z"}, "zsh"},
        {{"talvo", "status", "--j"}, "--json"},
        {{"talvo", "status", "--rec"}, ""}, // not an option of status
        {{"talvo", "watch", "127.0.0.5", "--rec"}, "--record\n--record-max"},
        {{"talvo", "watch", "--push-format", ""}, "json\nntfy"},
        {{"talvo", "report", "--by", "w"}, "week"},
        {{"talvo", "report", "--format", "h"}, "html"},
        {{"talvo", "watch", "--job-log", dir.filePath("lo")}, dir.filePath("log.csv")},
        {{"talvo", "send", "127.0.0.5", dir.filePath("lo")}, dir.filePath("log.csv")},
        {{"talvo", "watch", "--mqtt", ""}, ""},
        {{"talvo", "dashboard", "--max"}, "--max-controllers"},
        {{"talvo", "discovery", "--discovery-p"}, "--discovery-prefix"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bash_Offers(script, c.Words).toStdString(), c.Offers.toStdString())
            << c.Words.join(' ').toStdString();

    // The cases call _talvo directly, so they would pass even if the script never registered it;
    // complete -p shows the registration.
    QProcess bash;
    bash.start("bash", {"-c", QStringLiteral("source '%1'; complete -p talvo").arg(script)});
    ASSERT_TRUE(bash.waitForFinished(10000));
    EXPECT_EQ(bash.readAllStandardOutput().trimmed(), "complete -F _talvo talvo");
}

// zsh and fish name every option of every command, each under its command.
TEST(Completion, Zsh_And_Fish_Name_Every_Option_Of_Each_Command) {
    const QString zsh = cli::Completion_Script("zsh");
    const QString fish = cli::Completion_Script("fish");
    EXPECT_TRUE(zsh.startsWith("#compdef talvo\n"));
    for (const cli::Command_Entry& command : cli::Command_Table()) {
        const QString name = command.Doc.Name;
        // Cuts out one command's branch, for example from "watch)" to the next ";;", so that an
        // option listed only under another command does not count.
        const qsizetype from = zsh.indexOf("        " + name + ")\n");
        const qsizetype to = zsh.indexOf(";;", from);
        ASSERT_GE(from, 0) << name.toStdString();
        const QString zsh_case = zsh.mid(from, to - from);
        for (const cli::Option_Doc& o : command.Doc.Options) {
            // The three spellings are an option without a value, one with a value and one that may
            // be repeated. The character after the name keeps --record from being satisfied by
            // --record-max.
            EXPECT_TRUE(zsh_case.contains("'" + o.Name + "[") || zsh_case.contains("'" + o.Name + "=") ||
                        zsh_case.contains("'*" + o.Name + "="))
                << name.toStdString() << " " << o.Name.toStdString();
            // fish takes long names without their dashes, hence mid(2); the trailing space again
            // rules out longer names.
            EXPECT_TRUE(fish.contains("__fish_seen_subcommand_from " + name + "' -l " + o.Name.mid(2) + ' '))
                << name.toStdString() << " " << o.Name.toStdString();
        }
    }
    EXPECT_TRUE(fish.contains("-l push-format -x -a 'json ntfy'"));
    // An apostrophe inside a single-quoted shell word has to be written as '\'' (close, escaped
    // quote, reopen), or the word would end in the middle of the help text.
    EXPECT_TRUE(
        zsh.contains("'--push-format=[json: a web hook'\\''s JSON object (default); ntfy: ntfy'\\''s publish "
                     "form]:push-format:(json ntfy)'"))
        << zsh.toStdString();
    EXPECT_TRUE(cli::Completion_Script("tcsh").isEmpty());
}

} // namespace
} // namespace talvo::test
