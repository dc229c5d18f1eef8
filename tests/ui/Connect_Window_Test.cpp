// The connection window: address boxes, the network tick, the machine name, Connect's checks and
// the corrections of a saved position that no longer fits the desktop.

#include "Ui_Fixture.h"

namespace talvo::test {
namespace {

using Connect_Window_Test = Ui_Fixture;

TEST(Address_Box_Octet_Test, Low_Eight_Bits_Of_The_Decimal_Value) {
    struct Case {
        const char* Text;
        bool Ok;
        uint8_t Octet;
    };
    // Values above 255 wrap instead of being refused: 300 - 256 = 44, and 999 - 3 * 256 = 231.
    // Leading zeros don't make the number octal, and only the empty text is an error.
    const Case cases[] = {{"007", true, 7}, {"300", true, 44},  {"256", true, 0}, {"255", true, 255},
                          {"0", true, 0},   {"999", true, 231}, {"", false, 0}};
    for (const Case& c : cases) {
        // A start value that no case expects, so a call that reports success without writing the
        // octet is caught. After a failure the octet is not looked at.
        uint8_t octet = 123;
        EXPECT_EQ(Address_Box_Octet(QString::fromLatin1(c.Text), octet), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(octet, c.Octet) << c.Text;
        }
    }
}

TEST_F(Connect_Window_Test, Boxes_Take_At_Most_Three_Digits) {
    Program& program = Start();
    QLineEdit* box = program.frmConnect->Edit_IP1;
    box->clear();
    // The letter, the hyphen and the space are dropped as they are typed, and the 4 comes when
    // three digits are already in the box.
    Type_Text(box, QStringLiteral("1a-2 34"));
    EXPECT_EQ(box->text(), QStringLiteral("123"));
}

TEST_F(Connect_Window_Test, Connect_Stores_Low_Eight_Bits) {
    Program& program = Start();
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    // The first octet 127 keeps the link on the loopback network, so Connect can run for real
    // without reaching another machine. 300 is stored as 44, and "000" and "007" lose their
    // leading zeros in the address text.
    const std::array<const char*, 4> texts{"127", "000", "300", "007"};
    for (std::size_t i = 0; i < 4; ++i)
        program.frmConnect->Edit_IP[i]->setText(QString::fromLatin1(texts[i]));
    program.frmConnect->Img_Button_ConnectClick();
    // The length 4 is given because the second byte is zero; without it the array would end after
    // the first one.
    EXPECT_EQ(File_Bytes().mid(49, 4), QByteArray("\x7F\x00\x2C\x07", 4));
    EXPECT_EQ(program.Controller_Link.Network.Controller_IP, "127.0.44.7");
    // Connect has started the link, so it is stopped before the test ends.
    program.Controller_Session.Stop_Link();
}

TEST_F(Connect_Window_Test, Empty_Box_Gives_A_Message_And_Changes_Nothing) {
    Program& program = Start();
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    // Closes a message that may be left from the start; otherwise the popup seen below might not
    // be the one that Connect's check opened.
    Click(program.frmMessage->Img_Button_OK);
    TfrmConnect& window = *program.frmConnect;
    // The box before the empty one holds a valid octet, so a check that stored values box by box
    // until it met the gap would be noticed.
    window.Edit_IP0->setText(QStringLiteral("127"));
    window.Edit_IP2->clear();
    // Taken after the boxes were edited, so the comparison covers only what the click itself does.
    // The settings in memory are compared too, as they could change without being written.
    const QByteArray before = File_Bytes();
    const auto octets_before = program.Settings.Settings.IP_Address();

    window.Img_Button_ConnectClick();

    EXPECT_TRUE(program.frmMessage->isVisible());
    EXPECT_EQ(program.frmMessage->lbl_Message->text(), TfrmConnect::Empty_Address_Box_Message());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(program.frmMain->isVisible());
    EXPECT_EQ(File_Bytes(), before);
    EXPECT_EQ(program.Settings.Settings.IP_Address(), octets_before);
    EXPECT_FALSE(program.Settings.Settings.Was_Connected());
    EXPECT_FALSE(program.Controller_Link.Has_Server_Thread());
}

TEST_F(Connect_Window_Test, Network_Tick_Hides_The_Boxes_And_Is_Saved) {
    Program& program = Start();
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    TfrmConnect& window = *program.frmConnect;
    // Typed before the boxes are hidden, to show further down that ticking and unticking keeps the
    // text.
    window.Edit_IP0->setText(QStringLiteral("10"));

    Click(window.Img_My_TALVO_Network_Tick);
    EXPECT_TRUE(window.Network_Tick_State);
    EXPECT_EQ(window.Img_My_TALVO_Network_Tick->Shown_Picture(), 1);
    // isHidden tells whether the widget itself was hidden, which doesn't depend on whether its
    // window is on the screen.
    EXPECT_TRUE(window.Img_IP_Addr_Boxes->isHidden());
    for (QLineEdit* box : window.Edit_IP)
        EXPECT_TRUE(box->isHidden());
    // The byte follows each click at once, 1 when ticked and 0 when cleared, with no need to
    // connect first.
    EXPECT_EQ(File_Byte(48), 1);
    // The own-network address is checked as text only: nothing is connected, so nothing can be sent.
    EXPECT_EQ(Controller_Address(program.Settings.Settings), "192.168.4.1");
    EXPECT_FALSE(program.Controller_Link.Has_Send_Endpoint());
    EXPECT_FALSE(program.Controller_Link.Has_Server_Thread());

    // The second click has to undo everything the first one did: the picture, the boxes and the
    // saved byte.
    Click(window.Img_My_TALVO_Network_Tick);
    EXPECT_EQ(window.Img_My_TALVO_Network_Tick->Shown_Picture(), 0);
    EXPECT_FALSE(window.Img_IP_Addr_Boxes->isHidden());
    EXPECT_FALSE(window.Edit_IP0->isHidden());
    EXPECT_EQ(window.Edit_IP0->text(), QStringLiteral("10"));
    EXPECT_EQ(File_Byte(48), 0);
}

TEST_F(Connect_Window_Test, Saved_Tick_Is_Drawn_At_Start) {
    // The settings file has to exist before Start, which is when the tick is read and drawn.
    Write_Settings([](Settings_Structure& s) { s.Set_My_TALVO_Network(true); });
    Program& program = Start();
    EXPECT_TRUE(program.frmConnect->Network_Tick_State);
    EXPECT_EQ(program.frmConnect->Img_My_TALVO_Network_Tick->Shown_Picture(), 1);
    EXPECT_TRUE(program.frmConnect->Edit_IP2->isHidden());
}

TEST_F(Connect_Window_Test, Machine_Name_Is_Saved_On_Every_Change_Cut_To_30_Bytes) {
    Program& program = Start();
    QLineEdit* box = program.frmConnect->Edit_Machine_Name;
    box->clear();
    Type_Text(box, QStringLiteral("Mi"));
    // The name is stored with its length in byte 16 and its text from byte 17, so "Mi" gives 2
    // followed by the two letters. The later 40-character name is cut to 30 in the file only.
    EXPECT_EQ(File_Byte(16), 2);
    EXPECT_EQ(File_Bytes().mid(17, 2), QByteArray("Mi"));
    const QString forty = QString(40, QLatin1Char('x'));
    box->setText(forty);
    EXPECT_EQ(box->text(), forty) << "the box keeps the whole text";
    EXPECT_EQ(File_Byte(16), 30);
}

TEST_F(Connect_Window_Test, Saved_Position_Beyond_Right_Or_Bottom_Edge_Comes_Back_To_The_Centre) {
    struct Case {
        int Left, Top;
        QPoint Expected;
    };
    // Desktop 1920 x 1080, window 268 x 435: the last fitting place is 1652, 645.
    const Case cases[] = {
        {1900, 100, {826, 323}}, {1652, 645, {1652, 645}}, {1653, 100, {826, 323}},
        {100, 646, {826, 323}},  {-500, -20, {-500, -20}},
    };
    for (const Case& c : cases) {
        // Each case is a separate run of the program, because the position is read from the file;
        // Stop at the end of the loop makes room for the next Start.
        Write_Settings([&](Settings_Structure& s) {
            s.Set_Window_Left(c.Left);
            s.Set_Window_Top(c.Top);
        });
        Program& program = Start();
        program.frmStartup_Screen->tmrStartup_TimeTimer();
        EXPECT_EQ(program.frmConnect->pos(), c.Expected) << c.Left << "," << c.Top;
        // The corrected position also replaces the one in the settings, so the bad value is not
        // carried on.
        EXPECT_EQ(program.Settings.Settings.Window_Left(), c.Expected.x());
        Stop();
    }
}

TEST_F(Connect_Window_Test, Focus_Order_Runs_From_Machine_Name_Through_The_Boxes) {
    Program& program = Start();
    TfrmConnect& window = *program.frmConnect;
    // The next control that Tab reaches.
    const auto next_tab_stop = [&](QWidget* from) {
        // Qt's focus chain is a ring that also holds widgets Tab can't reach, so those are stepped
        // over. Coming back to the starting widget ends the search when there is no other stop.
        // isVisibleTo is used because the window need not be shown, and isVisible would then be
        // false for every control.
        QWidget* next = from->nextInFocusChain();
        while (next != from && !((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(&window)))
            next = next->nextInFocusChain();
        return next;
    };
    EXPECT_EQ(next_tab_stop(window.Edit_Machine_Name), window.Edit_IP0);
    EXPECT_EQ(next_tab_stop(window.Edit_IP0), window.Edit_IP1);
    EXPECT_EQ(next_tab_stop(window.Edit_IP1), window.Edit_IP2);
    EXPECT_EQ(next_tab_stop(window.Edit_IP2), window.Edit_IP3);
}

TEST_F(Connect_Window_Test, Documentation_Labels_Open_The_Shipped_Guide) {
    Program& program = Start();
    TfrmConnect& window = *program.frmConnect;
    Click(window.Label2);
    Click(window.lbl_VersionInfo);
    Click(window.lbl_Window_Title);
    ASSERT_EQ(Opened.size(), 3u);
    // A double click opens the guide once.
    for (QWidget* link :
         std::initializer_list<QWidget*>{window.Label2, window.lbl_VersionInfo, window.lbl_Window_Title}) {
        // Counted afresh for each label, since the list keeps growing. The steps below are the
        // events of a double click, press and release, then the double-click event and its
        // release, and together they may add only one entry.
        const std::size_t before = Opened.size();
        Click(link);
        Mouse(link, QEvent::MouseButtonDblClick, {2, 2}, Qt::LeftButton, Qt::LeftButton);
        Release(link);
        EXPECT_EQ(Opened.size(), before + 1) << link->objectName().toStdString();
    }
    for (const QUrl& url : Opened) {
        // The guide has to be a file on this machine, so the help also works without an internet
        // connection.
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_TRUE(url.toLocalFile().endsWith(QStringLiteral("user-guide.html")));
    }
    EXPECT_EQ(window.Label2->text(), QStringLiteral("TALVO Documentation"));
    EXPECT_EQ(window.Label2->geometry().topLeft(), QPoint(62, 367));
}

} // namespace
} // namespace talvo::test
