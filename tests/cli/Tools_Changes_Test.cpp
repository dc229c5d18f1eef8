// `talvo tools`: what changed since the last read, and a report that cannot be written.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Cli_Fixture.h"
#include "support/Test_Support.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace talvo::test {
namespace {

// Builds 32 tool names, "TOOL 0" to "TOOL 31", with place 7 left empty, and then lays the given
// changes over them by tool number. Keys must be 0 to 31, as they index the vector directly. Going
// last lets a change fill place 7 too.
std::vector<std::string> Names_32(const std::map<int, std::string>& changed = {}) {
    std::vector<std::string> names;
    for (int i = 0; i < 32; ++i)
        names.push_back(i == 7 ? std::string() : "TOOL " + std::to_string(i));
    for (const auto& [number, name] : changed)
        names[static_cast<std::size_t>(number)] = name;
    return names;
}

// Empty parts are dropped, so the final newline adds no entry and the sizes checked below count
// non-empty lines only. Leading spaces stay, which is why the expected texts carry their indent.
QStringList Lines(const QByteArray& out) {
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

// The steps build on each other: each run is compared with what the run before it read, so moving
// or dropping one changes what the later ones must report.
TEST(Cli_Tool_Changes, Each_Read_Is_Compared_With_The_Last_One_Of_The_Same_Controller) {
    Sim_Controller c;
    c.Sim.Set_Identity({1234, 2.5f, "TALVO MILL"});
    c.Tools.Set_Names(Names_32());
    const QString about = "Tool table of K4-1234 at " + c.Address();

    Run_Result r = Run_Talvo({"tools", c.Address(), "--diff"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    EXPECT_EQ(Lines(r.Out), QStringList{about + ": first read, nothing to compare."});

    r = Run_Talvo({"tools", c.Address(), "--diff"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    ASSERT_EQ(Lines(r.Out).size(), 2);
    // Only the start of the heading is checked, because what follows names the earlier read and
    // differs from run to run.
    EXPECT_TRUE(Lines(r.Out)[0].startsWith(about + ", compared with its read of ")) << r.Out.toStdString();
    EXPECT_EQ(Lines(r.Out)[1], "  no changes");

    // Tool 3 taken out, tool 5 renamed, tool 7 put in; the listing and the report stay as they were.
    c.Tools.Set_Names(Names_32({{3, ""}, {5, "BALL 4MM"}, {7, "DRILL 3"}}));
    QTemporaryDir work;
    r = Run_Talvo({"tools", c.Address(), "--report"}, work.path());
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    const QStringList listing = Lines(r.Out);
    // One line for each of the 32 tools, then the path of the report. Tool 3 keeps its line
    // although it was taken out, so index and tool number agree: listing[5] is tool 5 and
    // listing[32] is the path.
    ASSERT_EQ(listing.size(), 33);
    EXPECT_EQ(listing[5], "  5  BALL 4MM");
    const QString report = QDir(work.path()).filePath("TALVO Tools - K4-1234.txt");
    EXPECT_EQ(listing[32], report);
    const QStringList changes = {"  removed    3  TOOL 3", "  renamed    5  TOOL 5 -> BALL 4MM",
                                 "  added      7  DRILL 3"};
    // With --report the changes go to standard error, leaving standard output to the listing and
    // the path. Four lines are one heading and three changes; mid(1) skips the heading.
    const QStringList said = Lines(r.Err);
    ASSERT_EQ(said.size(), 4) << r.Err.toStdString();
    EXPECT_EQ(said.mid(1), changes);
    QFile file(QDir(work.path()).filePath("TALVO Tools - K4-1234 - changes.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The changes file holds the same lines as standard error, heading included, each ended by CR
    // LF.
    EXPECT_EQ(file.readAll(), (said.join("\r\n") + "\r\n").toUtf8());

    // The read of the report is the one the next read is compared with.
    r = Run_Talvo({"tools", c.Address(), "--diff"});
    EXPECT_EQ(r.Exit_Code, 0);
    // value(1) gives an empty string when the line is missing, so short output fails the check
    // instead of indexing past the end.
    EXPECT_EQ(Lines(r.Out).value(1), "  no changes");
    // The three earlier changes are repeated so that only tool 0 differs from the last read.
    c.Tools.Set_Names(Names_32({{3, ""}, {5, "BALL 4MM"}, {7, "DRILL 3"}, {0, "FACE MILL"}}));
    r = Run_Talvo({"tools", c.Address(), "--diff"});
    // Only --diff signals changes by its exit code; the --report run above found three and still
    // exited with 0.
    EXPECT_EQ(r.Exit_Code, 1) << "changes, for scripts";
    EXPECT_EQ(Lines(r.Out).mid(1), QStringList{"  renamed    0  TOOL 0 -> FACE MILL"});
}

TEST(Cli_Tool_Changes, A_K4_After_A_K5_At_The_Same_Address_Is_Another_Controller) {
    Sim_Controller c;
    c.Sim.Set_Identity({7000, 3.0f, "TALVO"});
    c.Tools.Use_Default_Names();
    // A plain --json read counts as the last read as well: the --diff below knows of K5-7000 from
    // this run alone.
    Run_Result r = Run_Talvo({"tools", c.Address(), "--json"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();

    // The simulator object stays the same, and so does the address; only the identity and the
    // names behind it change.
    c.Sim.Set_Identity({1234, 2.5f, "TALVO MILL"});
    c.Tools.Set_Names(Names_32());
    r = Run_Talvo({"tools", c.Address(), "--diff"});
    ASSERT_EQ(r.Exit_Code, 0) << r.Err.toStdString();
    const QStringList lines = Lines(r.Out);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Tool table of K4-1234 at " + c.Address() +
                                    ": this address was last read from another controller, K5-7000, on "))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("; nothing to compare."));
}

#ifdef Q_OS_UNIX
// Runs talvo as a user whom file permissions bind: as "nobody" when the tests run as root.
Run_Result Run_Talvo_As_Ordinary_User(const QStringList& args, const QString& folder) {
    // Root passes over file permissions, so the read-only case could be written to. Any other user
    // is already bound by them and runs talvo directly.
    if (::geteuid() != 0)
        return Run_Talvo(args, folder);
    QProcess process;
    process.setProcessEnvironment(Cli_Environment());
    End_With_Test_Process(process);
    process.setWorkingDirectory(folder);
    // The supplementary groups are cleared too, or root's groups could still grant access.
    process.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                                         QStringLiteral(TALVO_CLI_PATH)} +
                                                 args);
    Run_Result r;
    if (!process.waitForFinished(60000))
        process.kill();
    // After a crash exitCode() means nothing, so -1 stands in and cannot pass for an expected code
    // such as 73.
    r.Exit_Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    r.Out = process.readAllStandardOutput();
    r.Err = process.readAllStandardError();
    return r;
}
#endif

TEST(Cli_Tools_Report, One_That_Cannot_Be_Written_Exits_73_With_The_Reason_And_No_Path) {
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "needs POSIX links and permissions";
#else
    Sim_Controller c;
    c.Sim.Set_Identity({1234, 2.5f, "TALVO MILL"});
    c.Tools.Set_Names(Names_32());
    struct Case {
        const char* What;
        // Gets the full path of the report and its folder, and puts the obstacle at that path
        // before talvo runs.
        std::function<void(const QString& report, const QString& folder)> Put_In_Place;
        const char* Reason;
    };
    // The cases fail at different points: a folder or a read-only target refuses to be opened for
    // writing, while /dev/full opens normally and fails only once data is written.
    const Case cases[] = {
        {"a folder", [](const QString& report, const QString&) { ASSERT_TRUE(QDir().mkpath(report)); }, ""},
        {"a full disk",
         [](const QString& report, const QString&) { ASSERT_TRUE(QFile::link("/dev/full", report)); },
         "No space left on device"},
        {"a link to a read-only file with an older report",
         [](const QString& report, const QString& folder) {
             const QString target = QDir(folder).filePath("old report.txt");
             QFile old(target);
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write("OLDER REPORT\r\n");
             old.close();
             ASSERT_TRUE(old.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
             ASSERT_TRUE(QFile::link(target, report));
         },
         ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.What);
        QTemporaryDir work;
        // QTemporaryDir makes its folder for the owner alone. Others need to read and enter it
        // here, since talvo may run as another user; writing stays with the owner.
        ASSERT_TRUE(QFile(work.path())
                        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadOther | QFile::ExeOther | QFile::ExeGroup |
                                        QFile::ReadGroup));
        const QString report = QDir(work.path()).filePath("TALVO Tools - K4-1234.txt");
        k.Put_In_Place(report, work.path());
        const Run_Result r = Run_Talvo_As_Ordinary_User({"tools", c.Address(), "--report"}, work.path());
        EXPECT_EQ(r.Exit_Code, 73) << r.Err.toStdString();
        EXPECT_TRUE(
            r.Err.startsWith("talvo: the tool report could not be written: TALVO Tools - K4-1234.txt: "))
            << r.Err.toStdString();
        EXPECT_TRUE(r.Err.contains(k.Reason)) << r.Err.toStdString();
        EXPECT_FALSE(r.Out.contains(".txt")) << "no path for a report that is not there";
        EXPECT_FALSE(QFile::exists(QDir(work.path()).filePath("TALVO Tools - K4-1234 - changes.txt")));
        // Only the read-only case creates this file; in the others it does not open and the check
        // is passed over.
        QFile older(QDir(work.path()).filePath("old report.txt"));
        if (older.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(older.readAll(), "OLDER REPORT\r\n") << "the older report is left as it was";
        }
    }
#endif
}

} // namespace
} // namespace talvo::test
