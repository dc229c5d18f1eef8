// Starting the program from the menu or with a file: the command line, the per-user folder, and a
// file handed to the program already running in the same folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/Launch.h"
#include "app/Open_With.h"
#include "support/Test_Support.h"
#include "ui/Ui_Fixture.h"

using namespace talvo;
using namespace talvo::test;
using namespace std::chrono_literals;

namespace {

TEST(Launch_Arguments, FileAndFolderChoices) {
    const QString here = QDir::currentPath();
    struct Case {
        QStringList Arguments;
        bool Ok;
        bool User_Data;
        QString File;
    };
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
        ASSERT_EQ(parsed.Options.has_value(), c.Ok) << c.Arguments.join(' ').toStdString();
        if (!c.Ok) {
            EXPECT_EQ(parsed.Error, QStringLiteral("unknown option --colour"));
            continue;
        }
        EXPECT_EQ(parsed.Options->User_Data_Folder, c.User_Data);
        EXPECT_EQ(parsed.Options->File, c.File);
    }
    EXPECT_TRUE(Parse_Launch_Arguments({QStringLiteral("--help")}).Help);
    EXPECT_TRUE(Parse_Launch_Arguments({QStringLiteral("--version")}).Version);
}

TEST(Launch_Arguments, SocketNamesFollowTheWorkingFolder) {
    QTemporaryDir a, b;
    const QString name = Open_With_Socket_Name(a.path());
    EXPECT_EQ(name, Open_With_Socket_Name(a.path() + QStringLiteral("/.")));
    EXPECT_NE(name, Open_With_Socket_Name(b.path()));
    EXPECT_TRUE(name.startsWith(QStringLiteral("talvo-link-")));
    EXPECT_LE(name.size(), 40) << "socket names have short limits on some systems";
}

// The real program, started as a desktop or a second terminal would start it.
class Open_With_Test : public Ui_Fixture {
  protected:
    QProcess* Launch(const QStringList& arguments, const QString& folder,
                     const QProcessEnvironment& extra = {}) {
        auto* process = new QProcess;
        Launched.emplace_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& key : extra.keys())
            environment.insert(key, extra.value(key));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(folder);
        process->start(QStringLiteral(TALVO_LINK_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

    QString Make_File(const QString& name) {
        const QString path = Folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    void TearDown() override {
        for (auto& process : Launched) {
            process->kill();
            process->waitForFinished(10000);
        }
        Ui_Fixture::TearDown();
    }

    std::vector<std::unique_ptr<QProcess>> Launched;
};

TEST_F(Open_With_Test, ASecondStartHandsItsFileToTheRunningProgramAndEnds) {
    Program& program = Start();
    Open_With_Server server(Open_With_Socket_Name(Folder.path()),
                            [&](const QString& path) { program.Open_File(path); });
    ASSERT_TRUE(server.Listen());
    TfrmMain& main = *program.frmMain;

    struct Case {
        QString File;
        bool Drops_Taken;
        QString Shown;
    };
    const Case cases[] = {
        {Make_File(QStringLiteral("bracket.nc")), true, QStringLiteral("bracket.nc")},
        {Make_File(QStringLiteral("notes.pdf")), true, QStringLiteral("Not a gcode file")},
        {Make_File(QStringLiteral("flange.tap")), false, QStringLiteral("untouched")}, // machining
    };
    for (const Case& c : cases) {
        main.lbl_NC_File_Name->setText(QStringLiteral("untouched"));
        main.Set_Accept_Drops(c.Drops_Taken);
        QProcess* second = Launch({c.File}, Folder.path());
        ASSERT_TRUE(Wait_Until([&] { return second->state() == QProcess::NotRunning; }, 20s));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_TRUE(Wait_Until([&] { return main.lbl_NC_File_Name->text() == c.Shown; }, 5s))
            << main.lbl_NC_File_Name->text().toStdString();
    }
}

TEST_F(Open_With_Test, WithNoProgramRunningAFreshOneStartsInItsFolder) {
    QTemporaryDir work;
    const QString file = Make_File(QStringLiteral("bracket.nc"));
    QProcess* first = Launch({file}, work.path());
    const QString name = Open_With_Socket_Name(work.path());
    // It runs, with its settings in its folder, and takes hand-overs from now on.
    ASSERT_TRUE(Wait_Until(
        [&] { return QFile::exists(QDir(work.path()).filePath(QStringLiteral("TALVO_Link.dat"))); }, 20s));
    ASSERT_TRUE(Wait_Until([&] { return Hand_Over_File(name, file, 1000); }, 20s));
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(Open_With_Test, FromTheMenuTheProgramWorksInTheUsersDataFolder) {
    QTemporaryDir data, started_in;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    Launch({QStringLiteral("--user-data")}, started_in.path(), extra);
    const QString settings = QDir(data.path()).filePath(QStringLiteral("talvo-link/TALVO_Link.dat"));
    ASSERT_TRUE(Wait_Until([&] { return QFile::exists(settings); }, 20s));
    EXPECT_FALSE(QFile::exists(QDir(started_in.path()).filePath(QStringLiteral("TALVO_Link.dat"))));
}

} // namespace
