// Starting the real program from the menu, a terminal or a file manager: the command line, the
// per-user folder, the display check, and a file handed to the program already running in the same
// folder, by this user only.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "X_Display.h"
#include "app/Launch.h"
#include "app/Open_With.h"
#include "support/Test_Support.h"
#include "ui/Ui_Fixture.h"

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

// Checks the argument parser alone, without starting a process. A relative file must come back
// absolute, based on the current folder, because the path may be handed to another process.
TEST(Launch_Arguments, FileAndFolderChoices) {
    const QString here = QDir::currentPath();
    // For a row with Ok false the last two fields are not looked at.
    struct Case {
        QStringList Arguments;
        bool Ok;
        bool User_Data;
        QString File;
    };
    // Two rows depend on how words are consumed: after "--" even "--odd.nc" is a file name, and
    // "-platform" takes "xcb" with it, which would otherwise count as the first file.
    const Case cases[] = {
        {{}, true, false, {}},
        {{QStringLiteral("--user-data")}, true, true, {}},
        {{QStringLiteral("--user-data"), QStringLiteral("/jobs/a.nc")},
         true,
         true,
         QStringLiteral("/jobs/a.nc")},
        {{QStringLiteral("part.tap")}, true, false, here + QStringLiteral("/part.tap")},
        {{QStringLiteral("/a.nc"), QStringLiteral("/b.nc")},
         true,
         false,
         QStringLiteral("/a.nc")}, // the first counts
        {{QStringLiteral("--"), QStringLiteral("--odd.nc")}, true, false, here + QStringLiteral("/--odd.nc")},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("/a.nc")},
         true,
         false,
         QStringLiteral("/a.nc")},
        {{QStringLiteral("--colour")}, false, false, {}},
    };
    for (const Case& c : cases) {
        const Launch_Parse parsed = Parse_Launch_Arguments(c.Arguments);
        // Has to be fatal: the checks below dereference Options, which is empty after a parse
        // error.
        ASSERT_EQ(parsed.Options.has_value(), c.Ok) << c.Arguments.join(' ').toStdString();
        if (!c.Ok) {
            // The text fits the single failing row; another failing row would need its own
            // expected message.
            EXPECT_EQ(parsed.Error, QStringLiteral("unknown option --colour"));
            continue;
        }
        EXPECT_EQ(parsed.Options->User_Data_Folder, c.User_Data);
        EXPECT_EQ(parsed.Options->File, c.File);
    }
    EXPECT_TRUE(Parse_Launch_Arguments({QStringLiteral("--help")}).Help);
    EXPECT_TRUE(Parse_Launch_Arguments({QStringLiteral("--version")}).Version);
}

// The real program, started as a desktop or a second terminal would start it, in a runtime folder
// of its own and with a temporary folder the tests look into.
class Open_With_Test : public Ui_Fixture {
  protected:
    // The socket name is built from XDG_RUNTIME_DIR, so the variable must be set before a test
    // asks for a name or launches a program.
    void SetUp() override {
        // Owner-only access, mode 0700, as is expected of a runtime folder.
        QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Kept apart from the value, since qgetenv returns an empty array both for an unset
        // variable and for an empty one.
        Had_Runtime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        Saved_Runtime = qgetenv("XDG_RUNTIME_DIR");
        // The in-process program below is the same user's program in the same runtime folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
    }

    // Ends the launched programs and waits for them before the environment is restored and the
    // temporary folders go away. Programs that have already ended are not affected by the kill.
    void TearDown() override {
        for (auto& process : Launched) {
            process->kill();
            process->waitForFinished(10000);
        }
        if (Had_Runtime)
            qputenv("XDG_RUNTIME_DIR", Saved_Runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        Ui_Fixture::TearDown();
    }

    // Offscreen, or on the X display named (then with no other display to fall back on).
    QProcessEnvironment Environment(const QString& x_display = {}) const {
        // A copy of this process's environment; the changes below reach the launched program only.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
        environment.insert(QStringLiteral("TMPDIR"), Temporary.path());
        // Without this, a test run on a Wayland desktop could open its windows there.
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (x_display.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            // With no platform forced, the toolkit chooses one itself and finds only the X display
            // given here.
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.insert(QStringLiteral("DISPLAY"), x_display);
            // In sanitizer builds: the system's X keyboard library reads past a string's end inside
            // strndup when the X11 platform starts, and plugins the toolkit unloads at exit leave
            // allocations with no library name to suppress by; neither is this program's code, and
            // these tests are about the hand-over.
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               QStringLiteral("strict_string_checks=0:intercept_strndup=0:detect_leaks=0"));
        }
        return environment;
    }

    QProcess* Launch(const QStringList& arguments, const QString& folder) {
        return Launch(arguments, folder, Environment());
    }
    // The last parameter allows a wrapper to be started in place of the program, as the test with
    // another user does.
    QProcess* Launch(const QStringList& arguments, const QString& folder,
                     const QProcessEnvironment& environment,
                     const QString& program = QStringLiteral(TALVO_LINK_PROGRAM)) {
        auto* process = new QProcess;
        // Owned by the fixture before it starts, so TearDown() ends it even if a later check
        // fails; callers only borrow the pointer.
        Launched.emplace_back(process);
        // Environment and working folder take effect at start(), so both are set before it. The
        // working folder also decides which socket name the program uses.
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(folder);
        End_With_Test_Process(*process);
        process->start(program, arguments);
        // Not an ASSERT, because those return without a value and cannot be used in a function
        // that returns one.
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    // True only for a normal exit with the given code, so a crash or a kill does not pass.
    // Wait_Until() keeps events running meanwhile, which matters when the server the process talks
    // to lives in this same test process.
    static bool Ends_With(QProcess* process, int code) {
        return Wait_Until([&] { return process->state() == QProcess::NotRunning; }, 30s) &&
               process->exitStatus() == QProcess::NormalExit && process->exitCode() == code;
    }

    // Creates an empty file, or empties an existing one, and returns its full path; the file is
    // closed on return.
    QString Make_File(const QString& name) {
        const QString path = Folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // Sockets anywhere under the temporary folder.
    int Sockets_In_Temporary() const {
        int sockets = 0;
        // QDir lists sockets only with the System flag, and hidden names only with Hidden; without
        // them the count could be zero for the wrong reason.
        QDirIterator entries(Temporary.path(),
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            struct stat status {};
            // lstat looks at the entry itself, so a symbolic link to a socket is not counted.
            if (::lstat(QFile::encodeName(entries.next()).constData(), &status) == 0 &&
                S_ISSOCK(status.st_mode))
                ++sockets;
        }
        return sockets;
    }

    // Declared before Launched and therefore destroyed after it, so the process objects are gone
    // before their folders are removed.
    QTemporaryDir Runtime, Temporary;
    bool Had_Runtime = false;
    QByteArray Saved_Runtime;
    std::vector<std::unique_ptr<QProcess>> Launched;
};

// Programs find each other through this name alone, so it has to be the same for each spelling of
// a folder tried here and differ between folders.
TEST_F(Open_With_Test, TheSocketLivesInTheUsersRuntimeFolderOneNamePerWorkingFolder) {
    QTemporaryDir a, b;
    const QString name = Open_With_Socket_Name(a.path());
    EXPECT_EQ(name, Open_With_Socket_Name(a.path() + QStringLiteral("/.")));
    EXPECT_NE(name, Open_With_Socket_Name(b.path()));
    EXPECT_EQ(QFileInfo(name).path(), Runtime.path());
    EXPECT_TRUE(QFileInfo(name).fileName().startsWith(QStringLiteral("talvo-link-")));
    // On Linux a socket address holds a path of about 108 bytes, and the runtime folder's path
    // takes its share of that.
    EXPECT_LE(QFileInfo(name).fileName().size(), 40) << "socket paths have short limits";
}

// The program in this process plays the running one, and real child processes play the second
// starts. They meet because the server's name comes from the same folder the children are started
// in.
TEST_F(Open_With_Test, ASecondStartHandsItsFileToTheRunningProgramAndEnds) {
    Program& program = Start();
    Open_With_Server server(Open_With_Socket_Name(Folder.path()),
                            [&](const QString& path) { program.Open_File(path); });
    ASSERT_TRUE(server.Listen());
    TfrmMain& main = *program.frmMain;
    TfrmMessage& popup = *program.frmMessage;
    // A reference to the live structure, so each pass sees the current choice.
    const NC_File_To_Send_Structure& chosen = program.Transfers->NC_File_To_Send;
    Make_File(QStringLiteral("spaced.nc")); // the neighbour a trimmed name would pick
    // The name ends like a gcode file, so only a check of the file type can tell that it is a
    // folder.
    ASSERT_TRUE(QDir(Folder.path()).mkdir(QStringLiteral("x.nc")));

    struct Case {
        QString File;
        bool Drops_Taken;
        QString Shown;   // the file label
        QString Message; // the popup; empty: none
    };
    const Case cases[] = {
        {Make_File(QStringLiteral("bracket.nc")), true, QStringLiteral("bracket.nc"), {}},
        {Make_File(QStringLiteral("notes.pdf")), true, QStringLiteral("Not a gcode file"), {}},
        {Make_File(QStringLiteral("flange.tap")), false, QStringLiteral("untouched"), {}}, // machining
        // Names arrive byte for byte: a line break stays, a trailing space is not dropped.
        {Make_File(QStringLiteral("two\nlines.nc")), true, QStringLiteral("two\nlines.nc"), {}},
        {Make_File(QStringLiteral("spaced.nc ")), true, QStringLiteral("Not a gcode file"), {}},
        // No readable file: said at once in the popup, and nothing is chosen.
        {Folder.filePath(QStringLiteral("gone.nc")), true, QStringLiteral("untouched"),
         QStringLiteral("File not found:\ngone.nc")},
        {Folder.filePath(QStringLiteral("x.nc")), true, QStringLiteral("untouched"),
         QStringLiteral("x.nc is a folder,\nnot a file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        // Popup and label are reset in each pass, so a result left by the previous row cannot
        // satisfy this one.
        popup.hide();
        // Takes the current picture and changes only whether drops are accepted, which puts the
        // window in the state of a busy machine without a controller.
        Window_Picture picture = program.Core.Picture();
        picture.Accept_Drops = c.Drops_Taken;
        main.Draw(picture);
        main.lbl_NC_File_Name->setText(QStringLiteral("untouched"));
        QProcess* second = Launch({c.File}, Folder.path());
        // The exit code is 0 even for a missing file or a folder: handing over has succeeded, and
        // the running program reports the problem.
        ASSERT_TRUE(Ends_With(second, 0));
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(Wait_Until([&] { return main.lbl_NC_File_Name->text() == c.Shown; }, 5s))
                << main.lbl_NC_File_Name->text().toStdString();
            EXPECT_FALSE(popup.isVisible());
        } else {
            EXPECT_TRUE(
                Wait_Until([&] { return popup.isVisible() && popup.lbl_Message->text() == c.Message; }, 5s))
                << popup.lbl_Message->text().toStdString();
            EXPECT_EQ(main.lbl_NC_File_Name->text(), c.Shown);
        }
        // The label shows the file's own name only when the file was accepted, as for bracket.nc
        // and the name with a line break; in the other rows there is no new path to compare.
        if (main.lbl_NC_File_Name->text() == QFileInfo(c.File).fileName()) {
            EXPECT_EQ(chosen.File_Path, c.File); // exactly the file that was opened
        }
    }
}

// Speaks the hand-over protocol by hand: a four-byte length, high byte first, then the path in
// UTF-8. A good frame is answered with "ok"; either way the server closes the connection.
TEST_F(Open_With_Test, AFrameInPiecesArrivesWholeAndABadOneIsDroppedUnopened) {
    std::vector<QString> opened;
    Open_With_Server server(Open_With_Socket_Name(Folder.path()),
                            [&](const QString& path) { opened.push_back(path); });
    ASSERT_TRUE(server.Listen());
    // Sends the pieces one after another and returns what the server answered before it closed the
    // connection; an empty result means the frame was dropped.
    const auto send = [&](const std::vector<QByteArray>& pieces) {
        QLocalSocket client;
        client.connectToServer(server.Name());
        EXPECT_TRUE(client.waitForConnected(5000));
        QByteArray answer;
        for (const QByteArray& piece : pieces) {
            client.write(piece);
            // Flushing and waiting until nothing is left to write keeps the pieces as separate
            // writes instead of one buffered block.
            client.flush();
            (void)Wait_Until([&] { return client.bytesToWrite() == 0; }, 1s);
        }
        const bool ended = Wait_Until(
            [&] {
                // Collected on each poll, so the answer is complete by the time the disconnect is
                // seen.
                answer += client.readAll();
                return client.state() == QLocalSocket::UnconnectedState;
            },
            5s);
        EXPECT_TRUE(ended);
        return answer;
    };
    // 13 bytes with the line break, hence the length 00 00 00 0d, which is cut in the middle
    // between the first two writes.
    const QByteArray path = "/jobs/a b\n.nc";
    // Length and path in three writes: one path, confirmed.
    EXPECT_EQ(send({QByteArray("\0\0", 2), QByteArray("\0\x0d", 2), path}), "ok");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QString::fromUtf8(path));
    // A length beyond any path, and an empty one: dropped without an answer, nothing opened.
    EXPECT_EQ(send({QByteArray("\xff\xff\xff\xff", 4) + path}), "");
    EXPECT_EQ(send({QByteArray("\0\0\0\0", 4)}), "");
    // Still the one path from the good frame, so neither bad frame reached the callback.
    EXPECT_EQ(opened.size(), 1u);
}

// Three programs share one folder here. The first owns the socket, and the second must neither
// take it over while running nor remove it on exit, so files from later starts keep reaching the
// first.
TEST_F(Open_With_Test, ASecondStartWithoutAFileLeavesTheHandOverToTheFirst) {
    X_Display x;
    if (x.Name().isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh)";
    Program& program = Start();
    Open_With_Server first(Open_With_Socket_Name(Folder.path()),
                           [&](const QString& path) { program.Open_File(path); });
    ASSERT_TRUE(first.Listen());
    TfrmMain& main = *program.frmMain;

    // A second program from the menu in the same folder, on a desktop: its splash, then its window.
    QProcess* second = Launch({}, Folder.path(), Environment(x.Name()));
    std::vector<X_Window> window;
    ASSERT_TRUE(Wait_Until(
        [&] {
            window.clear();
            // The splash belongs to the same process, so the connection window is told apart by
            // its height. The list is rebuilt on each poll, which drops windows that have since
            // closed.
            for (const X_Window& shown : x.Windows_Of(second->processId()))
                if (shown.Height == TfrmConnect::Window_Height)
                    window.push_back(shown);
            return !window.empty();
        },
        30s));

    // Started while the second program is running; the file must still arrive at the first.
    QProcess* third = Launch({Make_File(QStringLiteral("bracket.nc"))}, Folder.path());
    ASSERT_TRUE(Ends_With(third, 0));
    EXPECT_TRUE(Wait_Until([&] { return main.lbl_NC_File_Name->text() == QStringLiteral("bracket.nc"); }, 5s))
        << main.lbl_NC_File_Name->text().toStdString();

    // Closed as the desktop closes a window, the second leaves the first's socket in place.
    for (const X_Window& shown : window)
        x.Close(shown);
    ASSERT_TRUE(Ends_With(second, 0));
    // Started after the second has ended, so it only succeeds if the socket outlived that exit.
    QProcess* fourth = Launch({Make_File(QStringLiteral("flange.tap"))}, Folder.path());
    ASSERT_TRUE(Ends_With(fourth, 0));
    EXPECT_TRUE(Wait_Until([&] { return main.lbl_NC_File_Name->text() == QStringLiteral("flange.tap"); }, 5s))
        << main.lbl_NC_File_Name->text().toStdString();
}

// Here the launched program is the listener and the test hands files to it directly. The same
// working folder is used for both starts, so they compete for the same socket name.
TEST_F(Open_With_Test, AFreshStartListensPrivatelyAndTakesOverTheNameOfAKilledOne) {
    QTemporaryDir work;
    const QString file = Make_File(QStringLiteral("bracket.nc"));
    QProcess* first = Launch({file}, work.path());
    const QString name = Open_With_Socket_Name(work.path());
    // It runs, with its settings in its folder, and takes hand-overs from now on.
    ASSERT_TRUE(Wait_Until(
        [&] { return QFile::exists(QDir(work.path()).filePath(QStringLiteral("TALVO_Link.dat"))); }, 20s));
    // Retried, because the settings file can appear before the program listens; one successful
    // hand-over is enough.
    ASSERT_TRUE(Wait_Until([&] { return Hand_Over_File(name, file, 1000); }, 20s));
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo::exists(name));

    // Killed, it leaves its socket in the private folder only; the next start takes the name over.
    first->kill();
    // Wait for the real end first: until then the old program could still answer and the checks
    // below would mean nothing.
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(Sockets_In_Temporary(), 0);
    // The socket file may remain after a kill, but nobody answers on it, so the hand-over has to
    // report failure.
    EXPECT_FALSE(Hand_Over_File(name, file, 1000));
    QProcess* next = Launch({}, work.path());
    // Succeeds only once the new program listens under the old name, so a leftover socket file
    // must not block it.
    ASSERT_TRUE(Wait_Until([&] { return Hand_Over_File(name, file, 1000); }, 20s));
    EXPECT_EQ(next->state(), QProcess::Running);
    EXPECT_EQ(Sockets_In_Temporary(), 0);
}

// A socket with the right name is not enough: the program must see that the listener belongs to
// another user, keep the path to itself and carry on as a normal start.
TEST_F(Open_With_Test, AnotherUsersProgramOnTheNameGetsNoPathAndTheStartGoesOn) {
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // Changing the owner of the folders and switching the user both need root.
    if (::geteuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to start the program as another user";
    constexpr uid_t Nobody = 65534;
    // The operator (nobody here) and a listener of another user (this test, root) on the very name
    // the operator's program looks for.
    QTemporaryDir their_runtime, work;
    // The program runs without root rights, so it must own the folders it works in.
    for (const QString& folder : {their_runtime.path(), work.path()})
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), Nobody, Nobody), 0);
    QFile::setPermissions(their_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString file = QDir(work.path()).filePath(QStringLiteral("bracket.nc"));
    EXPECT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    // Only the file name is taken over. The function builds the folder part from this process's
    // runtime folder, while the other user's program looks in its own.
    const QString name =
        QDir(their_runtime.path()).filePath(QFileInfo(Open_With_Socket_Name(work.path())).fileName());
    QLocalServer other;
    ASSERT_TRUE(other.listen(name));
    // Lets the other user connect. Otherwise the attempt would fail on permissions and the owner
    // check would not be exercised.
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0777), 0);
    int connections = 0;
    QByteArray received;
    // Counts connections and gathers bytes separately, because a connection is expected here but
    // data is not.
    QObject::connect(&other, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = other.nextPendingConnection()) {
            ++connections;
            QObject::connect(socket, &QLocalSocket::readyRead,
                             [&received, socket] { received += socket->readAll(); });
        }
    });

    QProcessEnvironment environment = Environment();
    // Replaces the fixture's runtime folder, which belongs to root, and points HOME to a folder
    // the other user can write to.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), their_runtime.path());
    environment.insert(QStringLiteral("HOME"), work.path());
    // setpriv drops the user, group and extra groups and then becomes the program itself, so the
    // process state checked at the end is that of the program.
    QProcess* start = Launch({QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups"), QStringLiteral(TALVO_LINK_PROGRAM), file},
                             work.path(), environment, setpriv);
    // It found the listener, handed nothing over and started as a program of its own.
    ASSERT_TRUE(Wait_Until(
        [&] {
            // Both are needed: the connection shows that the listener was found, so silence means
            // the path was withheld, and the settings file shows that the start went on.
            return connections > 0 &&
                   QFile::exists(QDir(work.path()).filePath(QStringLiteral("TALVO_Link.dat")));
        },
        20s))
        << connections << " connection(s)";
    // A moment more for any late byte: none comes.
    (void)Wait_Until([&] { return !received.isEmpty(); }, 1s);
    EXPECT_TRUE(received.isEmpty()) << received.toStdString();
    EXPECT_EQ(start->state(), QProcess::Running);
}

// A start from a menu has no terminal to print to, so the error must appear in a window, and the
// process ends with code 1 once that is closed.
TEST_F(Open_With_Test, AMenuStartThatCannotMakeItsFolderSaysSoInAWindow) {
    X_Display x;
    if (x.Name().isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh)";
    QTemporaryDir started_in;
    QProcessEnvironment environment = Environment(x.Name());
    // The data folder would have to be created below a regular file, which fails even for root.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), Make_File(QStringLiteral("a file, not a folder")));
    QProcess* menu = Launch({QStringLiteral("--user-data")}, started_in.path(), environment);
    std::vector<X_Window> shown;
    // The assignment inside the condition keeps the list that ended the wait for the checks below.
    ASSERT_TRUE(Wait_Until([&] { return !(shown = x.Windows_Of(menu->processId())).empty(); }, 30s));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().Title, QStringLiteral("TALVO Link"));
    EXPECT_EQ(menu->state(), QProcess::Running); // until the user has read it
    x.Close(shown.front());
    ASSERT_TRUE(Ends_With(menu, 1));
    EXPECT_TRUE(menu->readAllStandardError().contains("cannot create the folder"));
    // The program must not fall back to the folder it was started in.
    EXPECT_TRUE(QDir(started_in.path()).isEmpty());
}

// The display check has to read the command line as well as the environment: with no display
// variables set, the arguments alone decide whether the program starts.
TEST_F(Open_With_Test, TheDisplayCheckTakesThePlatformAndDisplayFromTheCommandLine) {
    X_Display x;
    QProcessEnvironment no_display = Environment();
    // Environment() sets the offscreen platform, and that would let the first case start, so it is
    // removed along with both display variables.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        no_display.remove(QString::fromLatin1(name));
    struct Case {
        QStringList Arguments;
        bool Starts;
    };
    std::vector<Case> cases = {
        {{}, false},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, true},
    };
    // Needs a real X server; the other two cases run without one.
    if (!x.Name().isEmpty())
        cases.push_back({{QStringLiteral("-display"), x.Name()}, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Arguments.join(u' ').toStdString());
        QTemporaryDir work;
        QProcess* start = Launch(c.Arguments, work.path(), no_display);
        // A program that starts keeps running, so its settings file is the sign of success; a
        // refused one ends by itself with code 1.
        if (c.Starts) {
            EXPECT_TRUE(Wait_Until(
                [&] { return QFile::exists(QDir(work.path()).filePath(QStringLiteral("TALVO_Link.dat"))); },
                20s));
            EXPECT_EQ(start->state(), QProcess::Running);
        } else {
            ASSERT_TRUE(Ends_With(start, 1));
            EXPECT_TRUE(start->readAllStandardError().contains("needs a graphical desktop"));
        }
        // Ended within the pass, because its working folder is deleted when the pass ends.
        start->kill();
        start->waitForFinished(10000);
    }
}

// Started in one folder with the data home set to another: the settings must appear in the
// talvo-link folder under the data home, and none where it was started.
TEST_F(Open_With_Test, FromTheMenuTheProgramWorksInTheUsersDataFolder) {
    QTemporaryDir data, started_in;
    QProcessEnvironment environment = Environment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // The returned pointer is not needed, as TearDown() ends the process.
    Launch({QStringLiteral("--user-data")}, started_in.path(), environment);
    const QString settings = QDir(data.path()).filePath(QStringLiteral("talvo-link/TALVO_Link.dat"));
    ASSERT_TRUE(Wait_Until([&] { return QFile::exists(settings); }, 20s));
    EXPECT_FALSE(QFile::exists(QDir(started_in.path()).filePath(QStringLiteral("TALVO_Link.dat"))));
}

} // namespace
