// On a terminal: the watch table redrawn in place, and the send progress line. The program runs
// under a pseudo-terminal made by script(1) (util-linux, part of every Debian system).

#include <algorithm>
#include <memory>
#include <vector>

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
    EXPECT_TRUE(r.Out.contains("\x1b[38;2;158;158;158m")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("\x1b[38;2;219;194;194mK4-3001")) << r.Out.toStdString();
    EXPECT_TRUE(r.Out.contains("Machine Stopped"));
    EXPECT_TRUE(r.Out.contains("\x1b[1A"));
    EXPECT_FALSE(r.Out.contains("{\""));
}

// A terminal of columns × rows that understands what a line-drawing program sends: text with
// auto-wrap, CR, LF (scrolling at the bottom), and CSI A, H, J, K, m. Any other escape sequence
// is counted as foreign.
struct Screen {
    Screen(int columns, int rows) : Columns(columns), Lines(rows, QString(columns, QLatin1Char(' '))) {}

    void Feed(const QByteArray& bytes) {
        const QString text = QString::fromUtf8(bytes);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\x1b')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('[')) {
                    qsizetype end = i + 2;
                    while (end < text.size() && !text[end].isLetter())
                        ++end;
                    if (end < text.size())
                        Csi(text.mid(i + 2, end - i - 2), text[end].toLatin1());
                    i = end;
                } else {
                    ++Foreign;
                }
            } else if (c == QLatin1Char('\r')) {
                Column = 0;
            } else if (c == QLatin1Char('\n')) {
                Down();
            } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                ++Foreign;
            } else {
                if (Column >= Columns) {
                    Column = 0;
                    Down();
                }
                Lines[Row][Column++] = c;
            }
        }
    }
    QString Line(int row) const { return Lines[row].trimmed(); }

    int Columns;
    QStringList Lines;
    int Row = 0;
    int Column = 0;
    int Foreign = 0;

  private:
    void Down() {
        if (Row + 1 < Lines.size()) {
            ++Row;
            return;
        }
        Lines.removeFirst();
        Lines.append(QString(Columns, QLatin1Char(' ')));
    }
    void Csi(const QString& arguments, char final) {
        const int n = std::max(1, arguments.toInt());
        auto clear = [&](int row, int from) {
            Lines[row].replace(from, Columns - from, QString(Columns - from, QLatin1Char(' ')));
        };
        switch (final) {
        case 'A':
            Row = std::max(0, Row - n);
            break;
        case 'H':
            Row = Column = 0;
            break;
        case 'K':
            clear(Row, std::min(Column, Columns));
            break;
        case 'J':
            if (arguments == QLatin1String("2")) {
                for (int r = 0; r < Lines.size(); ++r)
                    clear(r, 0);
            } else {
                clear(Row, std::min(Column, Columns));
                for (int r = Row + 1; r < Lines.size(); ++r)
                    clear(r, 0);
            }
            break;
        case 'm':
            break;
        default:
            ++Foreign;
        }
    }
};

TEST(Cli_Terminal, Watch_Of_12_Controllers_Fits_An_80_By_24_Terminal_Whatever_Their_Texts) {
    std::vector<std::unique_ptr<Sim_Controller>> controllers;
    QStringList addresses;
    for (int i = 0; i < 12; ++i) {
        controllers.push_back(std::make_unique<Sim_Controller>());
        controllers.back()->Sim.Set_Identity({4100 + i, 2.5f, "TTY"});
        addresses << controllers.back()->Address();
    }
    // A program name that tries to set the title, break the line and clear the screen.
    sim::Sim_Machine hostile;
    hostile.Machine_State = 2;
    hostile.Job_Progress = 10;
    hostile.Running_File_Name = "A\x1b]0;pwned\x07\n\x1b[2J\x9b"
                                "1A.NC";
    controllers[3]->Sim.Set_Machine(hostile);

    // 80 columns cut the file name away; 200 show it, harmless.
    for (const int columns : {80, 200}) {
        SCOPED_TRACE(columns);
        const Run_Result r = Run_On_Terminal(
            QStringLiteral("stty cols %1 rows 24; timeout --preserve-status -s TERM 4 %2 watch %3")
                .arg(columns)
                .arg(Quoted(QStringLiteral(TALVO_CLI_PATH)), addresses.join(' ')));
        EXPECT_EQ(r.Exit_Code, 0);
        EXPECT_FALSE(r.Out.contains("\x1b]")) << r.Out.toStdString();
        EXPECT_FALSE(r.Out.contains("\x07"));
        EXPECT_FALSE(r.Out.contains("\xc2\x9b"));
        Screen screen(columns, 24);
        screen.Feed(r.Out);
        EXPECT_EQ(screen.Foreign, 0);
        // Each controller on one line of its own, in the order given; nothing else below.
        const std::string all = screen.Lines.join(QLatin1Char('\n')).toStdString();
        int row = 0;
        while (row < 24 && !screen.Line(row).startsWith(QStringLiteral("K4-4100")))
            ++row;
        ASSERT_LE(row + 12, 24) << all;
        for (int i = 0; i < 12; ++i) {
            EXPECT_TRUE(
                screen.Line(row + i).startsWith(QStringLiteral("K4-41%1").arg(i, 2, 10, QLatin1Char('0'))))
                << i << "\n"
                << all;
            EXPECT_LT(screen.Line(row + i).size(), columns) << all;
        }
        EXPECT_TRUE(screen.Line(row + 3).contains(QStringLiteral("Machining"))) << all;
        if (columns == 200) {
            EXPECT_TRUE(
                screen.Line(row + 3).contains(QString::fromUtf8("A\xe2\x90\x9b]0;pwned\xe2\x90\x87"
                                                                "\xe2\x90\x8a\xe2\x90\x9b[2J\xef\xbf\xbd"
                                                                "1A.NC")))
                << all;
        }
        for (int below = row + 12; below < 24; ++below)
            EXPECT_TRUE(screen.Line(below).isEmpty()) << below << "\n" << all;
    }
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
