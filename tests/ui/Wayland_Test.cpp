// The program in a real Wayland session: weston's headless compositor with XWayland, started on a
// private runtime folder by the test and ended by it. The windows run in a child copy of this test
// program with the platform the program itself would choose for that session.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include "Ui_Fixture.h"
#include "support/Test_Support.h"
#include "ui/Platform_Choice.h"

namespace talvo::test {
namespace {

using Wayland_Test = Ui_Fixture;

constexpr const char* Wayland_Child_Marker = "TALVO_WAYLAND_CHILD";

// A headless weston with XWayland on a private runtime folder; ended when this goes.
class Weston {
  public:
    bool Start(QString& why_not) {
        const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
        if (weston.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty()) {
            why_not = QStringLiteral("weston or Xwayland is not installed (scripts/install-deps.sh)");
            return false;
        }
        QFile::setPermissions(Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("DISPLAY"));
        Compositor.setProcessEnvironment(environment);
        Compositor.setProcessChannelMode(QProcess::MergedChannels);
        End_With_Test_Process(Compositor);
        Compositor.start(weston,
                         {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--xwayland"),
                          QStringLiteral("--socket=") + Socket_Name(), QStringLiteral("--idle-time=0"),
                          QStringLiteral("--width=1920"), QStringLiteral("--height=1080")});
        if (!Compositor.waitForStarted(10'000)) {
            why_not = QStringLiteral("weston did not start");
            return false;
        }
        // The compositor is ready when its socket exists and XWayland's display is announced.
        const QRegularExpression announced(QStringLiteral("xserver listening on display (:[0-9]+)"));
        QString log;
        const bool ready = QTest::qWaitFor(
            [&] {
                log += QString::fromLocal8Bit(Compositor.readAll());
                const QRegularExpressionMatch match = announced.match(log);
                if (match.hasMatch())
                    X_Display = match.captured(1);
                return !X_Display.isEmpty() && QFile::exists(Runtime.filePath(Socket_Name()));
            },
            20'000);
        if (!ready) {
            why_not = QStringLiteral("weston did not come up:\n") + log;
            return false;
        }
        return true;
    }

    ~Weston() {
        if (Compositor.state() != QProcess::NotRunning) {
            Compositor.terminate();
            if (!Compositor.waitForFinished(10'000)) {
                Compositor.kill();
                Compositor.waitForFinished(5'000);
            }
        }
    }

    QString Socket_Name() const { return QStringLiteral("talvo-test-wayland"); }

    QTemporaryDir Runtime;
    QProcess Compositor;
    QString X_Display;
};

// Runs the named child test in the session; its exit code and output.
std::pair<int, QString> Run_Child(const Weston& session, const char* child_test, bool with_xwayland) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.Runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), session.Socket_Name());
    environment.insert(QString::fromLatin1(Wayland_Child_Marker), QStringLiteral("1"));
    // In sanitizer builds: the system's X keyboard library (libxkbcommon-x11) reads past a string's
    // end inside strndup when the X11 platform starts; not this program's code.
    // Plugins the toolkit unloads at exit (the theme icon's among them) leave allocations with no
    // library name to suppress by, so leaks are not checked in these children.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       QStringLiteral("strict_string_checks=0:intercept_strndup=0:detect_leaks=0"));
    // ... and the Wayland client library keeps a few allocations of its own to the end.
    QFile suppressions(session.Runtime.filePath(QStringLiteral("leak-suppressions.txt")));
    if (suppressions.open(QIODevice::WriteOnly))
        suppressions.write("leak:libwayland-client.so\n");
    suppressions.close();
    environment.insert(QStringLiteral("LSAN_OPTIONS"),
                       QStringLiteral("suppressions=") + suppressions.fileName());
    if (with_xwayland)
        environment.insert(QStringLiteral("DISPLAY"), session.X_Display);
    else
        environment.remove(QStringLiteral("DISPLAY"));
    // The platform the program picks for this session (the user chose none).
    const std::string platform =
        Choose_Platform({false, true, environment.contains(QStringLiteral("DISPLAY"))});
    if (platform.empty())
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromStdString(platform));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=Wayland_Test.") + QString::fromLatin1(child_test)});
    if (!child.waitForFinished(120'000)) {
        child.kill();
        child.waitForFinished(5'000);
        return {-1, QStringLiteral("timed out\n") + QString::fromLocal8Bit(child.readAll())};
    }
    return {child.exitCode(), QString::fromLocal8Bit(child.readAll())};
}

TEST_F(Wayland_Test, Program_In_A_Weston_Session_Through_XWayland_And_Natively) {
    if (qEnvironmentVariableIsSet(Wayland_Child_Marker))
        GTEST_SKIP() << "the parent's check";
    Weston session;
    QString why_not;
    if (!session.Start(why_not))
        GTEST_SKIP() << why_not.toStdString();
    {
        const auto [code, output] = Run_Child(session, "Child_Xwayland_Places_And_Drags", true);
        EXPECT_EQ(code, 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
    {
        const auto [code, output] = Run_Child(session, "Child_Native_Wayland_Starts_And_Works", false);
        EXPECT_EQ(code, 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    }
    EXPECT_EQ(session.Compositor.state(), QProcess::Running) << "the compositor outlived its clients";
}

TEST_F(Wayland_Test, Child_Xwayland_Places_And_Drags) {
    if (!qEnvironmentVariableIsSet(Wayland_Child_Marker))
        GTEST_SKIP() << "runs in the weston session";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    Write_Settings([](Settings_Structure& s) {
        s.Set_Window_Left(300);
        s.Set_Window_Top(200);
        s.Set_Was_Connected(false);
    });
    Program& program = Start();
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    TfrmConnect& w = *program.frmConnect;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 20'000));
    // The place as the X server reports it back.
    const auto at = [](QWidget& window, QPoint place) {
        return QTest::qWaitFor([&] { return window.windowHandle()->framePosition() == place; }, 10'000);
    };
    EXPECT_TRUE(at(w, {300, 200})) << w.windowHandle()->framePosition().x() << ","
                                   << w.windowHandle()->framePosition().y();

    // A right-button drag on the title strip: 100 right, 20 up.
    const auto drag = [](Title_Drag_Area* strip) {
        Press(strip, Qt::RightButton, {50, 10});
        Mouse(strip, QEvent::MouseMove, {150, -10}, Qt::NoButton, Qt::RightButton);
        Release(strip, Qt::RightButton, {150, -10});
    };
    drag(w.lbl_Form_Titlebar_Move);
    EXPECT_TRUE(at(w, {400, 180})) << w.windowHandle()->framePosition().x() << ","
                                   << w.windowHandle()->framePosition().y();

    // Connect hands over at the same place, the main window's first showing.
    for (QLineEdit* box : w.Edit_IP)
        box->setText(QStringLiteral("127"));
    w.Img_Button_ConnectClick();
    TfrmMain& m = *program.frmMain;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m, 20'000));
    EXPECT_TRUE(at(m, {400, 180})) << m.windowHandle()->framePosition().x() << ","
                                   << m.windowHandle()->framePosition().y();
    program.Controller_Session.Stop_Link();

    // Dragged again, and Disconnect hands back at the new place.
    drag(m.lbl_Form_Titlebar_Move);
    EXPECT_TRUE(at(m, {500, 160})) << m.windowHandle()->framePosition().x() << ","
                                   << m.windowHandle()->framePosition().y();
    m.Img_Button_DisconnectClick();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 20'000));
    EXPECT_TRUE(at(w, {500, 160})) << w.windowHandle()->framePosition().x() << ","
                                   << w.windowHandle()->framePosition().y();
}

TEST_F(Wayland_Test, Child_Native_Wayland_Starts_And_Works) {
    if (!qEnvironmentVariableIsSet(Wayland_Child_Marker))
        GTEST_SKIP() << "runs in the weston session";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("wayland"));
    Write_Settings([](Settings_Structure& s) { s.Set_Was_Connected(false); });
    Program& program = Start();
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    TfrmConnect& w = *program.frmConnect;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 20'000));
    // Controls work; positions are the compositor's.
    w.Img_My_TALVO_Network_TickClick();
    EXPECT_EQ(File_Byte(48), 1);
    Press(w.lbl_Form_Titlebar_Move, Qt::RightButton, {50, 10});
    Release(w.lbl_Form_Titlebar_Move, Qt::RightButton, {50, 10});
    EXPECT_FALSE(w.lbl_Form_Titlebar_Move->Title_Drag_Active);
    Click(w.Img_Close_Window);
    EXPECT_EQ(End_Program_Calls, 1);
}

} // namespace
} // namespace talvo::test
