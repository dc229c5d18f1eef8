// On a terminal: the watch table redrawn in place, and the send progress line. The program runs
// under a pseudo-terminal made by script(1) (util-linux, part of every Debian system).

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"

namespace talvo::test {
namespace {

QString Quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Runs the shell command on a terminal; its output as the terminal got it, and its exit code.
Run_Result Run_On_Terminal(const QString& command) {
    QProcess script;
    script.setProcessEnvironment(Cli_Environment());
    script.start(QStringLiteral("script"), {"-qec", command, "/dev/null"});
    Run_Result r;
    if (!script.waitForFinished(30000)) {
        script.kill();
        script.waitForFinished();
        ADD_FAILURE() << "script did not end: " << command.toStdString();
    }
    r.Exit_Code = script.exitCode();
    r.Out = script.readAllStandardOutput();
    return r;
}

TEST(Cli_Terminal, Watch_Redraws_A_Coloured_Line_In_Place_And_Ends_On_SIGTERM) {
    Sim_Controller a;
    a.Sim.Set_Identity({3001, 2.5f, "TTY"});
    const Run_Result r = Run_On_Terminal(QStringLiteral("timeout --preserve-status -s TERM 3 %1 watch %2")
                                             .arg(Quoted(QStringLiteral(TALVO_CLI_PATH)), a.Address()));
    EXPECT_EQ(r.Exit_Code, 0);
    // Grey while connecting, then the stopped machine in the window's neutral colour, redrawn over
    // the same line; no JSON on a terminal.
    EXPECT_TRUE(r.Out.contains("\x1b[38;2;128;128;128m")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\x1b[38;2;219;194;194mK4-3001")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("Machine Stopped"));
    EXPECT_TRUE(r.Out.contains("\x1b[1A"));
    EXPECT_FALSE(r.Out.contains("{\""));
}

TEST(Cli_Terminal, Send_Shows_One_Progress_Line_Redrawn_In_Place) {
    Sim_Controller a;
    sim::Usb_Drive_Faults slow;
    slow.Ack_Delay_Ms = 20;
    a.Drive->Set_Faults(slow);
    QTemporaryDir dir;
    const QString path = dir.filePath("tty.nc");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1449 * 15, 'G'));
    file.close();

    const Run_Result r =
        Run_On_Terminal(QStringLiteral("%1 send %2 %3")
                            .arg(Quoted(QStringLiteral(TALVO_CLI_PATH)), a.Address(), Quoted(path)));
    EXPECT_EQ(r.Exit_Code, 0) << r.Out.toStdString();
    // Several states of one line, each written over the last, then the result on a line of its own.
    EXPECT_GE(r.Out.count("\r"), 3) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\x1b[K"));
    EXPECT_TRUE(r.Out.contains("KB/s"));
    EXPECT_TRUE(r.Out.contains("left"));
    EXPECT_TRUE(r.Out.contains("100 %"));
    EXPECT_TRUE(r.Out.trimmed().endsWith("Sent tty.nc (21735 bytes)")) << r.Out.toStdString();
}

} // namespace
} // namespace talvo::test
