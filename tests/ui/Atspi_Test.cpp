// What a screen reader really receives: the windows in a child copy of this test program on Xvfb,
// with a private session D-Bus and the AT-SPI accessibility bus it activates, read and pressed
// from outside with Debian's python3-pyatspi. The test starts and ends the display and the bus.

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "Ui_Fixture.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

using Atspi_Test = Ui_Fixture;

// The variable also picks the role of a run: with it set the parent test skips itself, without it
// the child test does, so a plain run of the whole program never opens the child's windows on the
// real display.
constexpr const char* Atspi_Child_Marker = "TALVO_ATSPI_CHILD"; // holds the file the parent creates when done

// Prints every accessible of the application as "role|name|states|value", then presses the
// "Tools" button through its action and prints "pressed <action>".
constexpr const char* Reader_Script = R"(
import sys, pyatspi
wanted = sys.argv[1]
desktop = pyatspi.Registry.getDesktop(0)
app = next((a for a in desktop if a is not None and a.name == wanted), None)
if app is None:
    print("NO APPLICATION"); sys.exit(2)
tools = []
def walk(node):
    states = sorted(pyatspi.stateToString(s) for s in node.getState().getStates()
                    if pyatspi.stateToString(s) in ("checkable", "checked", "focusable"))
    value = ""
    try:
        value = str(int(node.queryValue().currentValue))
    except NotImplementedError:
        pass
    print("%s|%s|%s|%s" % (node.getRoleName(), node.name.replace("\n", " "), ",".join(states), value))
    if node.getRoleName() == "push button" and node.name == "Tools":
        tools.append(node)
    for child in node:
        if child is not None:
            walk(child)
walk(app)
action = tools[0].queryAction()
names = [action.getName(i) for i in range(action.nActions)]
index = next(i for i, n in enumerate(names) if n.lower() in ("press", "click"))
action.doAction(index)
print("pressed %s" % names[index])
)";

// Owns one helper process for the length of a scope. Locals are destroyed in reverse order, so the
// child program ends first, then the session bus, then the display that both were given.
class Service {
  public:
    // Asks politely first and kills only after 10 s, so the helper can clean up after itself. The
    // wait after the kill lets the process end before its QProcess is destroyed.
    ~Service() {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            if (!Process.waitForFinished(10'000)) {
                Process.kill();
                Process.waitForFinished(5'000);
            }
        }
    }
    // Starts the program and waits for its first line of output, or for the marker when given (then
    // the output up to it).
    QString Start(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment, const QByteArray& marker = {}) {
        // QProcess hands over the environment at launch, so it has to be set before start().
        Process.setProcessEnvironment(environment);
        End_With_Test_Process(Process);
        Process.start(program, arguments);
        // An empty result means failure; callers assert on the returned text and need no separate
        // status.
        if (!Process.waitForStarted(10'000))
            return {};
        // Output arrives in pieces, so it is gathered here and the whole of it is searched each
        // round; a marker split between two reads is still found. The result of the wait is
        // dropped: after 60 s the text so far is returned and the caller has to check it.
        QByteArray line;
        (void)QTest::qWaitFor(
            [&] {
                Process.waitForReadyRead(100);
                line += Process.readAllStandardOutput();
                return marker.isEmpty() ? line.contains('\n') : line.contains(marker);
            },
            60'000);
        // The text may run on past the marker if more came in the same read, so callers look for
        // the marker inside it and don't compare the whole.
        if (!marker.isEmpty())
            return QString::fromLocal8Bit(line);
        return QString::fromLocal8Bit(line).section(QLatin1Char('\n'), 0, 0).trimmed();
    }
    QProcess Process;
};

// Builds the environment in steps, since each service needs what the one before it printed: the
// display number, then the bus address, then the child with its windows. The reader then walks the
// child's accessible tree and presses Tools, and the child itself checks what the press did.
TEST_F(Atspi_Test, Screen_Readers_See_Roles_Names_States_Values_And_Press_Buttons) {
    if (qEnvironmentVariableIsSet(Atspi_Child_Marker))
        GTEST_SKIP() << "the parent's check";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // A fixed path, because the Debian package installs its module for the system's interpreter;
    // another python3 found earlier on the PATH might not see it.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (xvfb.isEmpty() || bus.isEmpty() || !QFile::exists(python) ||
        QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) != 0)
        GTEST_SKIP() << "Xvfb, dbus-daemon or python3-pyatspi is not installed (scripts/install-deps.sh)";

    // Declared before the services, so the directory is removed only after they have ended.
    // XDG_RUNTIME_DIR has to belong to the user alone, hence the owner-only permissions.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    // Keeps the processes started below off a Wayland session that the developer may be running.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

    Service display;
    // With -displayfd 1 the server picks a free display number itself and writes it to standard
    // output once it is ready for clients. That one line serves as both the answer and the ready
    // signal, and test runs side by side don't collide.
    const QString display_number = display.Start(
        xvfb,
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
        environment);
    ASSERT_FALSE(display_number.isEmpty()) << "Xvfb did not start";
    // The server prints the bare number, so "99" becomes ":99".
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display_number);

    Service session_bus;
    // --nofork keeps the daemon as the very process that Service started; a forked one would
    // outlive the terminate. The environment already holds DISPLAY, so programs the bus activates
    // inherit it.
    const QString address = session_bus.Start(
        bus, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
        environment);
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

    // The windows, in a child that waits for the reader and then reports what the press did.
    const QString done = runtime.filePath(QStringLiteral("reader-done"));
    // A copy, so the reader started later gets the same display and bus but neither the marker nor
    // the Qt settings.
    QProcessEnvironment child_environment = environment;
    child_environment.insert(QString::fromLatin1(Atspi_Child_Marker), done);
    // Real X11 windows are wanted here, whatever platform the surrounding test run uses. The next
    // setting switches Qt's accessibility bridge on even though no screen reader has announced
    // itself on this fresh bus.
    child_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child_environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // In sanitizer builds: the system's X keyboard library (libxkbcommon-x11) reads past a string's
    // end inside strndup when the X11 platform starts; not this program's code.
    child_environment.insert(QStringLiteral("ASAN_OPTIONS"),
                             QStringLiteral("strict_string_checks=0:intercept_strndup=0"));
    Service child;
    // The same executable runs again with only the child test selected. READY is printed after its
    // windows have been shown, so the reader is not started too early.
    const QString ready =
        child.Start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=Atspi_Test.Child_*")}, child_environment, "READY");
    ASSERT_TRUE(ready.contains(QStringLiteral("READY"))) << ready.toStdString();

    QTemporaryDir scripts;
    QFile script(scripts.filePath(QStringLiteral("reader.py")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(Reader_Script);
    script.close();
    // The script finds the application on the accessibility desktop by this name, the file name of
    // the executable without its path.
    const QString application = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QString tree;
    // The application shows up on the bus once its bridge has registered.
    const bool read = QTest::qWaitFor(
        [&] {
            // Each round runs the whole script afresh. It exits with 2 while the application is
            // not on the bus yet, and an uncaught Python exception also gives a nonzero code, so
            // both lead to another try. Exit code 0 comes only after the press, which ends the
            // loop.
            QProcess reader;
            reader.setProcessEnvironment(environment);
            // Puts a Python traceback into the text that the failure messages below print.
            reader.setProcessChannelMode(QProcess::MergedChannels);
            reader.start(python, {script.fileName(), application});
            reader.waitForFinished(60'000);
            tree = QString::fromUtf8(reader.readAll());
            return reader.exitCode() == 0;
        },
        60'000);
    // Created whether or not the reading worked, and checked with EXPECT so the test goes on: the
    // child waits for this file and would otherwise sit until its own 120 s limit.
    QFile finished(done);
    EXPECT_TRUE(finished.open(QIODevice::WriteOnly));
    finished.close();
    EXPECT_TRUE(read) << tree.toStdString();

    // Each entry is the start of an output line in the script's form role|name|states|value. The
    // states are sorted by name, and only the three that the script keeps can appear. The 42, the
    // ticked box and the Mill names come from what the child test sets up.
    const char* const expected[] = {
        "push button|Connect|focusable|",
        "push button|Disconnect|focusable|",
        "push button|Send file|focusable|",
        "push button|Tools|focusable|",
        "push button|Reset|focusable|",
        "push button|Get tools data|focusable|",
        "push button|Generate text file|focusable|",
        "push button|Minimise|focusable|",
        "push button|Close|focusable|",
        "push button|OK|focusable|",
        "check box|Connected to My TALVO network|checked,focusable|",
        "text|IP address, first octet|focusable|",
        "text|IP address, fourth octet|focusable|",
        "label|Connected to My TALVO network||",
        "progress bar|Job progress||42",
        "list|Tool list||",
        "list item|0 Mill 0||",
        "list item|9 Mill 9||",
        "pressed Press",
    };
    // Anchored to the start of a line but not to its end, so a name can't match in the middle of
    // another line, while extra text after the fragment is accepted.
    for (const char* line : expected)
        EXPECT_TRUE(tree.contains(QLatin1Char('\n') + QString::fromUtf8(line)) ||
                    tree.startsWith(QString::fromUtf8(line)))
            << line << "\n"
            << tree.toStdString();

    // The child ends by itself once it has seen the file; its exit code is valid only after this
    // wait.
    ASSERT_TRUE(child.Process.waitForFinished(60'000));
    const QString report = QString::fromLocal8Bit(child.Process.readAll());
    EXPECT_EQ(child.Process.exitCode(), 0) << report.toStdString();
    // Exit code 0 alone would also come from a run in which the filter matched nothing or the test
    // skipped itself. The count shows that the child test really ran and passed.
    EXPECT_TRUE(report.contains(QStringLiteral("[  PASSED  ] 1 test"))) << report.toStdString();
}

TEST_F(Atspi_Test, Child_Windows_For_The_Reader) {
    if (!qEnvironmentVariableIsSet(Atspi_Child_Marker))
        GTEST_SKIP() << "runs on the parent's display and bus";
    // Written before Start so that the program comes up with the tools panel open and the network
    // box ticked. The press on Tools then has a panel to close.
    Write_Settings([](Settings_Structure& s) {
        s.Set_Tools_Window_Open(true);
        s.Set_My_TALVO_Network(true);
    });
    Program& program = Start();
    for (int tool = 0; tool < Tools_Data_Table::Size; ++tool)
        program.Tools_Data.Set_Tool_Name(tool, "Mill " + std::to_string(tool));
    program.frmMain->Show_Tool_List(0);
    program.frmMain->Show_Progress(42);
    program.frmConnect->show();
    program.frmMain->show();
    // Opens the popup, which gives the reader its OK button.
    program.Shell.Show_Message(QStringLiteral("Unable to write file to USB"));
    std::printf("\nREADY\n");
    // Standard output is a pipe here and therefore fully buffered; without the flush READY would
    // stay in the buffer and the parent would wait in vain.
    std::fflush(stdout);
    const QString done = qEnvironmentVariable(Atspi_Child_Marker);
    // The wait keeps the event loop running, and the reader's queries and its press are answered
    // from that loop. A plain sleep would block them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(done); }, 120'000));
    // The reader pressed Tools: the panel closed and the choice was saved.
    EXPECT_EQ(program.frmMain->width(), TfrmMain::Normal_Width);
    // The byte that keeps the tools panel choice: saved as open above, it has to be 0 after the
    // press.
    EXPECT_EQ(File_Byte(84), 0);
}

} // namespace
} // namespace talvo::test
