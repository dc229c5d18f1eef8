// Start-up order, the splash's hand-over, the shared position and what is saved at the end.

#include <QEvent>
#include <QObject>

#include "Ui_Fixture.h"
#include "support/Test_Support.h"

namespace talvo::test {
namespace {

// Runs the whole program through Ui_Fixture and checks the hand-over between splash, connection
// window and main window, together with what reaches the settings file. A test prepares the file
// and the fixture's options first, because Start reads them, and then usually calls the splash's
// timer handler itself to move on to the window of the saved view. Stop destroys the program,
// which triggers the last save, so file checks on the end of a run come after it. Two event
// filters observe shows and paints without holding any event back.
class Show_Counter : public QObject {
  public:
    int Shows = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++Shows;
        // False passes the event on, so the window still shows normally while it is being counted.
        return false;
    }
};

using Startup_Test = Ui_Fixture;

TEST_F(Startup_Test, First_Start_Shows_Message_Then_Splash_Then_Centred_Connection_Window) {
    Program& program = Start();

    // No file existed before Start, so these 88 bytes are the defaults, already written while the
    // splash is still up.
    EXPECT_EQ(File_Bytes().size(), 88);
    EXPECT_TRUE(program.frmMessage->isVisible());
    EXPECT_EQ(program.frmMessage->lbl_Message->text(),
              QStringLiteral("Settings data file not found.\nResetting to defaults"));
    // Centred on where the main window will be: the desktop's centre, 826, 323.
    EXPECT_EQ(program.frmMessage->pos(), QPoint(826 - 18, 323 + 146));
    EXPECT_TRUE(program.frmStartup_Screen->isVisible());
    EXPECT_FALSE(program.frmConnect->isVisible());
    EXPECT_FALSE(program.frmMain->isVisible());
    EXPECT_FALSE(program.Controller_Link.Has_Server_Thread());

    // Calls the handler directly: the fixture sets the start-up time to 60'000 ms, so the test
    // does not wait for the real timer.
    program.frmStartup_Screen->tmrStartup_TimeTimer();

    EXPECT_FALSE(program.frmStartup_Screen->isVisible());
    EXPECT_FALSE(program.frmStartup_Screen->tmrStartup_Time->isActive());
    EXPECT_TRUE(program.frmConnect->isVisible());
    // The same corner the popup was placed from: 18 left and 146 down of 826, 323 gives its 808,
    // 469.
    EXPECT_EQ(program.frmConnect->pos(), QPoint(826, 323));
    EXPECT_FALSE(program.frmMain->isVisible());
    EXPECT_TRUE(program.frmMessage->isVisible()) << "the popup stays until OK";
}

TEST_F(Startup_Test, Start_In_Connected_View_Links_At_Once_And_Never_Shows_Connection_Window) {
    Write_Settings([](Settings_Structure& s) {
        s.Set_Was_Connected(true);
        s.Set_Window_Left(300);
        s.Set_Window_Top(200);
        s.Set_IP_Address({127, 0, 0, 9});
        s.Set_Machine_Name("Mill");
        s.Set_Folder_Name("jobs");
    });
    Show_Counter connect_shows;
    Program& program = Start();
    // The window exists only after Start, so counting begins here and covers the hand-over. The
    // count adds to the isVisible check, which would miss a window that was shown and hidden again
    // in between.
    program.frmConnect->installEventFilter(&connect_shows);

    EXPECT_FALSE(program.frmMessage->isVisible()) << "a valid file gives no message";
    EXPECT_TRUE(program.Controller_Link.Has_Server_Thread()) << "the link starts while the windows are made";
    EXPECT_EQ(program.Controller_Link.Network.Controller_IP, "127.0.0.9");
    EXPECT_EQ(program.frmMain->lbl_Machine_Name->text(), QStringLiteral("Mill"));
    EXPECT_EQ(program.frmMain->Edit_TALVO_Folder->text(), QStringLiteral("jobs"));
    EXPECT_EQ(program.frmConnect->Edit_Machine_Name->text(), QStringLiteral("Mill"));
    // The boxes count from zero, so Edit_IP3 holds the fourth octet, the 9 of 127.0.0.9.
    EXPECT_EQ(program.frmConnect->Edit_IP3->text(), QStringLiteral("9"));

    program.frmStartup_Screen->tmrStartup_TimeTimer();

    EXPECT_TRUE(program.frmMain->isVisible());
    EXPECT_EQ(program.frmMain->pos(), QPoint(300, 200));
    EXPECT_FALSE(program.frmConnect->isVisible());
    EXPECT_EQ(connect_shows.Shows, 0);
}

// Records whether the splash was painted while it was the program's only window.
class First_Paint_Watch : public QObject {
  public:
    bool Painted = false;
    bool Alone = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Installed on the application, the filter sees events of many objects, so the cast picks
        // out the splash. Painted limits the check to the first paint, as later ones may come when
        // the other windows exist.
        if (event->type() == QEvent::Paint && !Painted && qobject_cast<TfrmStartup_Screen*>(watched)) {
            Painted = true;
            Alone = true;
            // topLevelWidgets lists hidden windows too, so Alone turns false as soon as one of
            // these three has been made, even if it was not shown yet.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (qobject_cast<TfrmConnect*>(window) || qobject_cast<TfrmMain*>(window) ||
                    qobject_cast<TfrmMessage*>(window))
                    Alone = false;
        }
        return false;
    }
};

TEST_F(Startup_Test, Splash_First_Is_Painted_Before_The_Other_Windows_Are_Made) {
    // Start copies this into the program's options, so it has to be set before that call.
    Splash_First = true;
    First_Paint_Watch watch;
    // The splash is made inside Start, so there is no window to attach to yet; the application is
    // the one place that can catch its first paint.
    qApp->installEventFilter(&watch);
    Program& program = Start();
    qApp->removeEventFilter(&watch);

    EXPECT_TRUE(watch.Painted);
    EXPECT_TRUE(watch.Alone) << "painted only after the other windows were made";
    // The rest of the start is as before: the message of a first start on top, then the hand-over.
    EXPECT_TRUE(program.frmStartup_Screen->isVisible());
    EXPECT_TRUE(program.frmMessage->isVisible());
    EXPECT_FALSE(program.frmConnect->isVisible());
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    EXPECT_FALSE(program.frmStartup_Screen->isVisible());
    EXPECT_TRUE(program.frmConnect->isVisible());
    EXPECT_EQ(program.frmConnect->pos(), QPoint(826, 323));
}

TEST_F(Startup_Test, Version_Label_Has_Product_Version_And_Build_Date) {
    EXPECT_EQ(Product_Version(), QStringLiteral("2.0"));
    EXPECT_EQ(Version_Label_Text(QString()), QStringLiteral("TALVO Link v\nBuild: 28-01-2021"));
    Program& program = Start();
    const QString expected = QStringLiteral("TALVO Link v2.0\nBuild: 28-01-2021");
    EXPECT_EQ(program.frmStartup_Screen->lbl_VersionInfo->text(), expected);
    EXPECT_EQ(program.frmConnect->lbl_VersionInfo->text(), expected);
    EXPECT_EQ(program.frmStartup_Screen->size(), QSize(439, 95));
    for (QWidget* window :
         std::initializer_list<QWidget*>{program.frmStartup_Screen.get(), program.frmConnect.get(),
                                         program.frmMain.get(), program.frmMessage.get()}) {
        EXPECT_EQ(window->windowTitle(), QStringLiteral("TALVO Link"));
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    }
    EXPECT_TRUE(program.frmMessage->windowFlags() & Qt::WindowStaysOnTopHint);
    // Being non-modal lets the other windows take input while the popup is open, even though it
    // stays on top of them.
    EXPECT_FALSE(program.frmMessage->isModal());
}

TEST_F(Startup_Test, Connect_And_Disconnect_Hand_Over_Keep_The_Corner) {
    Program& program = Start();
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    TfrmConnect& connect_window = *program.frmConnect;
    TfrmMain& main = *program.frmMain;
    // An arbitrary corner that must travel with the hand-over: to the main window's position and
    // into the settings.
    connect_window.move(123, 456);
    const std::array<const char*, 4> octets{"127", "0", "0", "7"};
    for (std::size_t i = 0; i < 4; ++i)
        connect_window.Edit_IP[i]->setText(QString::fromLatin1(octets[i]));

    Click(connect_window.Img_Button_Connect);

    EXPECT_FALSE(connect_window.isVisible());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.pos(), QPoint(123, 456));
    EXPECT_EQ(File_Byte(47), 1) << "Was_Connected";
    // The length is given because the address contains zero bytes; without it the literal would
    // end after the first byte, 7F.
    EXPECT_EQ(File_Bytes().mid(49, 4), QByteArray("\x7F\x00\x00\x07", 4));
    EXPECT_EQ(program.Settings.Settings.Window_Left(), 123);
    EXPECT_TRUE(program.Controller_Link.Has_Server_Thread());
    EXPECT_EQ(program.Controller_Link.Network.Controller_IP, "127.0.0.7");

    // A negative left edge must survive the hand-over unchanged; the connection window is expected
    // at exactly -40, 30.
    main.move(-40, 30);
    // Both timers are started by hand so that finding them inactive below shows that Disconnect
    // stopped them, not that they never ran.
    main.tmr_Get_TALVO_Info->start();
    main.tmr_Connection_Timeout->start();
    Click(main.Img_Button_Disconnect);

    EXPECT_TRUE(connect_window.isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(connect_window.pos(), QPoint(-40, 30));
    EXPECT_EQ(File_Byte(47), 0);
    EXPECT_FALSE(program.Controller_Link.Server_Thread_Running);
    EXPECT_FALSE(program.Controller_Link.Has_Send_Endpoint());
    EXPECT_FALSE(main.tmr_Get_TALVO_Info->isActive());
    EXPECT_FALSE(main.tmr_Connection_Timeout->isActive());
}

TEST_F(Startup_Test, Exactly_The_Window_Of_The_Current_View_Saves_Its_Position_At_The_End) {
    // Disconnected view: the connection window's place is kept; the main window's is not.
    Program& first = Start();
    first.frmStartup_Screen->tmrStartup_TimeTimer();
    first.frmConnect->move(40, 50);
    // The two windows get different places, so the saved numbers tell which one was used; 700 in
    // the file would mean the hidden main window.
    first.frmMain->move(700, 700);
    Stop();
    // A fresh Settings_File reads the position back from disk, independent of what the ended
    // program held in memory.
    Settings_File disconnected(Settings_Path());
    ASSERT_TRUE(disconnected.Load_Settings().Ok());
    EXPECT_EQ(disconnected.Settings.Window_Left(), 40);
    EXPECT_EQ(disconnected.Settings.Window_Top(), 50);

    // Connected view: the main window's place, and the receive thread is stopped first.
    Write_Settings([](Settings_Structure& s) {
        // Write_Settings starts from the defaults, so the position saved by the first run does not
        // carry over into this one.
        s.Set_Was_Connected(true);
        s.Set_IP_Address({127, 0, 0, 3});
    });
    Program& second = Start();
    second.frmStartup_Screen->tmrStartup_TimeTimer();
    second.frmMain->move(60, 70);
    second.frmConnect->move(800, 800);
    Stop();
    Settings_File connected(Settings_Path());
    ASSERT_TRUE(connected.Load_Settings().Ok());
    EXPECT_EQ(connected.Settings.Window_Left(), 60);
    EXPECT_EQ(connected.Settings.Window_Top(), 70);
}

TEST_F(Startup_Test, Settings_File_Trouble_Is_Shown_With_Its_Reason_And_The_Program_Goes_On) {
    // The settings "folder" is a plain file: the file can be neither read nor written.
    const QString blocker = Folder.filePath(QStringLiteral("not-a-folder"));
    {
        // Opening for writing creates the file, and the end of the block closes it before the
        // program starts.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    Program& program = Start(blocker + QStringLiteral("/TALVO_Link.dat"));

    ASSERT_FALSE(program.frmStartup_Screen->Load_Result.Ok());
    EXPECT_TRUE(program.frmMessage->isVisible());
    EXPECT_EQ(program.frmMessage->lbl_Message->text(), program.frmStartup_Screen->Load_Result.Error);

    program.frmStartup_Screen->tmrStartup_TimeTimer();
    EXPECT_TRUE(program.frmConnect->isVisible());

    // A later save failure reaches the operator too, and the change stays in memory.
    Click(program.frmMessage->Img_Button_OK);
    // The popup has to be closed at this point, or its being visible after the next click would
    // prove nothing.
    ASSERT_FALSE(program.frmMessage->isVisible());
    Click(program.frmConnect->Img_My_TALVO_Network_Tick);
    EXPECT_TRUE(program.frmMessage->isVisible());
    EXPECT_FALSE(program.frmMessage->lbl_Message->text().isEmpty());
    EXPECT_TRUE(program.Settings.Settings.My_TALVO_Network());
}

TEST_F(Startup_Test, The_Splash_Timer_Hands_Over_By_Itself) {
    // Short enough for the real timer to fire; it must be set before Start, which passes it on.
    Startup_Time_Ms = 50;
    Program& program = Start();
    ASSERT_TRUE(program.frmStartup_Screen->isVisible());
    // Ten seconds is only the upper limit for a slow machine; the wait ends as soon as the
    // connection window is visible.
    ASSERT_TRUE(test::Wait_Until([&] { return program.frmConnect->isVisible(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(program.frmStartup_Screen->isVisible());
    EXPECT_FALSE(program.frmStartup_Screen->tmrStartup_Time->isActive());
    EXPECT_FALSE(program.frmMain->isVisible());
}

TEST_F(Startup_Test, A_Settings_File_That_Could_Not_Be_Read_Is_Never_Written_In_That_Run) {
    Write_Settings([](Settings_Structure& s) {
        s.Set_Machine_Name("Lathe 3");
        s.Set_Folder_Name("JOBS");
    });
    // Taken before the program starts, as the reference for the comparison after Stop.
    const QByteArray on_disk = File_Bytes();
    // The read fails while a write would succeed.
    Read_Settings = [](const QString&) {
        // Only the program gets this reader. File_Bytes opens the real file itself, so the final
        // comparison sees what is truly on disk.
        Settings_Read failed;
        failed.Error = QStringLiteral("Input/output error");
        return failed;
    };
    Program& program = Start();
    const QString told =
        QStringLiteral("Cannot read TALVO_Link.dat:\nInput/output error\nChanges will not be saved.");
    EXPECT_EQ(program.frmMessage->lbl_Message->text(), told);
    ASSERT_TRUE(program.frmMessage->isVisible());
    // Closed here so that the later check can tell whether any of the saves brought the popup up
    // again.
    Click(program.frmMessage->Img_Button_OK);
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    TfrmConnect& connect_window = *program.frmConnect;
    ASSERT_TRUE(connect_window.isVisible());

    // Every save path of a run: name box, tick both ways, Connect, the tools panel, the folder box,
    // Disconnect and the save at the end.
    Type_Text(connect_window.Edit_Machine_Name, QStringLiteral("X"));
    Click(connect_window.Img_My_TALVO_Network_Tick);
    Click(connect_window.Img_My_TALVO_Network_Tick);
    for (QLineEdit* box : connect_window.Edit_IP)
        box->setText(QStringLiteral("127"));
    connect_window.Edit_IP3->setText(QStringLiteral("9"));
    Click(connect_window.Img_Button_Connect);
    TfrmMain& main = *program.frmMain;
    ASSERT_TRUE(main.isVisible());
    Click(main.Img_Button_Tools);
    Type_Text(main.Edit_TALVO_Folder, QStringLiteral("B"));
    Click(main.Img_Button_Disconnect);
    EXPECT_FALSE(program.frmMessage->isVisible()) << "said once, at start-up";
    // The name is just the typed X, not "Lathe 3X": nothing from the unread file got into memory.
    EXPECT_EQ(program.Settings.Settings.Machine_Name(), "X") << "the run goes on with its settings in memory";
    // The save at the end belongs to the paths under test, so the program must be gone before the
    // bytes are compared.
    Stop();

    EXPECT_EQ(File_Bytes(), on_disk);
}

TEST_F(Startup_Test, A_Damaged_Settings_File_Is_Restored_From_Its_Copy_And_Said) {
    Write_Settings([](Settings_Structure& s) {
        s.Set_Machine_Name("Lathe 3");
        s.Set_Window_Left(300);
        s.Set_Window_Top(200);
    });
    const QByteArray good = File_Bytes();
    // QFile::copy does not overwrite, so the existing backup has to go first. Afterwards the
    // backup is byte for byte the same as good.
    ASSERT_TRUE(QFile::remove(Settings_Path() + QStringLiteral(".bak")));
    ASSERT_TRUE(QFile::copy(Settings_Path(), Settings_Path() + QStringLiteral(".bak")));
    QByteArray damaged = good;
    // One byte changes while the length stays the same, so the damage shows only in the content,
    // not in the file's size.
    damaged[20] = 'X';
    {
        QFile file(Settings_Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }

    Program& program = Start();
    EXPECT_TRUE(program.frmMessage->isVisible());
    EXPECT_EQ(program.frmMessage->lbl_Message->text(),
              QStringLiteral("Corrupted settings data file.\nLast good settings restored"));
    EXPECT_EQ(File_Bytes(), good) << "saved back at once";
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    EXPECT_TRUE(program.frmConnect->isVisible());
    // The position comes from the restored copy; a reset to defaults would have put the window at
    // 826, 323.
    EXPECT_EQ(program.frmConnect->pos(), QPoint(300, 200));
    EXPECT_EQ(program.frmConnect->Edit_Machine_Name->text(), QStringLiteral("Lathe 3"));
}

} // namespace
} // namespace talvo::test
