#include "Cli_Fixture.h"

#include "support/Test_Support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonParseError>

namespace talvo::test {

QProcessEnvironment Cli_Environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Kept tool tables go to a folder of this test, never to the user's own or another test's.
    static const QTemporaryDir data_home;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        test ? QString::fromStdString(std::string(test->test_suite_name()) + '.' + test->name())
             : QStringLiteral("outside a test");
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_home.filePath(QString(name).replace('/', '_')));
#if defined(__SANITIZE_THREAD__)
    // Qt is not built with ThreadSanitizer, so a program that hands work between Qt threads gets
    // hundreds of kilobytes of reports about Qt's own hand-overs. On its standard error they fill
    // the pipe whenever a test is not reading it, and the program stops in the middle of a write.
    // They go to files beside the program instead (one per process), kept for reading.
    const QString logs =
        QFileInfo(QStringLiteral(TALVO_CLI_PATH)).absolutePath() + QStringLiteral("/child-tsan-logs");
    QDir().mkpath(logs);
    env.insert(QStringLiteral("TSAN_OPTIONS"),
               QStringLiteral("log_path=") + logs + '/' + QString(name).replace('/', '_'));
#endif
    return env;
}

std::unique_ptr<QProcess> Start_Talvo(const QStringList& args, const QString& folder) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Cli_Environment());
    End_With_Test_Process(*process);
    if (!folder.isEmpty())
        process->setWorkingDirectory(folder);
    process->start(QStringLiteral(TALVO_CLI_PATH), args);
    process->waitForStarted();
    return process;
}

Run_Result Run_Talvo(const QStringList& args, const QString& folder, std::chrono::milliseconds limit) {
    QElapsedTimer clock;
    clock.start();
    auto process = Start_Talvo(args, folder);
    Run_Result r;
    if (!process->waitForFinished(static_cast<int>(limit.count()))) {
        process->kill();
        // The second wait lets the kill take effect; the exit status then is a crash, so Exit_Code
        // becomes -1.
        process->waitForFinished();
        ADD_FAILURE() << "talvo " << args.join(' ').toStdString() << " did not end in time";
    }
    r.Took = std::chrono::milliseconds(clock.elapsed());
    r.Exit_Code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    r.Out = process->readAllStandardOutput();
    r.Err = process->readAllStandardError();
    return r;
}

QList<QJsonObject> Json_Lines(const QByteArray& out) {
    QList<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n')) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        // The empty piece after the last newline does not parse and drops out here, like plain
        // text lines.
        if (error.error == QJsonParseError::NoError && doc.isObject())
            objects.append(doc.object());
    }
    return objects;
}

Sim_Controller::Sim_Controller() {
    EXPECT_TRUE(Sim.Start_On_Free_Loopback());
    Drive = std::make_unique<sim::Usb_Drive>(Sim, std::filesystem::path(Drive_Root.path().toStdString()));
}

} // namespace talvo::test

namespace talvo::test {

void Json_Line_Reader::Read() {
    Process.waitForReadyRead(20);
    Pending += Process.readAllStandardOutput();
    // A read can end in the middle of a line. With {"a":1}, a newline and {"b" read so far, one
    // object is parsed and {"b" stays in Pending for the next read.
    const qsizetype end = Pending.lastIndexOf('\n');
    if (end < 0)
        return;
    All += Json_Lines(Pending.left(end + 1));
    Pending = Pending.mid(end + 1);
}

bool Json_Line_Reader::Wait_For(const std::function<bool(const QJsonObject&)>& match,
                                std::chrono::milliseconds timeout, bool from_start) {
    QElapsedTimer clock;
    clock.start();
    qsizetype i = from_start ? 0 : Checked;
    for (;;) {
        Read();
        for (; i < All.size(); ++i) {
            if (match(All[i])) {
                // The next wait starts after the match, so one line does not satisfy two waits.
                Checked = i + 1;
                return true;
            }
        }
        Checked = All.size();
        // Tested after reading and matching, so the last lines of a process that has ended still
        // count.
        if (clock.elapsed() > timeout.count() || Process.state() == QProcess::NotRunning)
            return false;
    }
}

std::chrono::milliseconds Terminate(QProcess& process) {
    QElapsedTimer clock;
    clock.start();
    process.terminate();
    process.waitForFinished(10000);
    return std::chrono::milliseconds(clock.elapsed());
}

} // namespace talvo::test
