// The skinned chrome shared by the windows: image-button pictures, title-strip dragging, window
// state, minimise and close, and the message popup.

#include <cerrno>

#include "Ui_Fixture.h"
#include "monitor/Job_Log.h"

namespace talvo::test {
namespace {

using Chrome_Test = Ui_Fixture;

// Pictures after enter, press, release, leave.
std::vector<int> Picture_Sequence(Image_Button* button) {
    std::vector<int> seen;
    // The steps form one full click with the pointer inside, so the button's own action runs too,
    // not just its pictures. The closing leave takes the pointer away again before the next button
    // has its turn.
    Enter(button);
    seen.push_back(button->Shown_Picture());
    Press(button);
    seen.push_back(button->Shown_Picture());
    Release(button);
    seen.push_back(button->Shown_Picture());
    Leave(button);
    seen.push_back(button->Shown_Picture());
    return seen;
}

TEST_F(Chrome_Test, Image_Buttons_Follow_Their_Picture_Schemes) {
    Program& program = Start();
    program.frmMain->show();
    program.frmConnect->show();
    struct Case {
        Image_Button* Button;
        std::vector<int> Expected;
    };
    // In {1, 2, 1, 0} the pointer enters (1), the button goes down (2), comes up with the pointer
    // still on it (1), and the pointer leaves (0). A button without a pressed picture keeps 1
    // until the leave.
    const Case cases[] = {
        {program.frmMain->Img_Send_File_Connect, {1, 2, 1, 0}},
        {program.frmMain->Img_Button_Parts_Reset, {1, 2, 1, 0}},
        {program.frmMain->Img_Get_Tools_Data, {1, 2, 1, 0}},
        {program.frmMain->Img_Button_Disconnect, {1, 1, 1, 0}}, // no press or release pictures
        {program.frmMain->Img_Close_Window, {1, 1, 1, 0}},
        {program.frmConnect->Img_Button_Connect, {1, 2, 1, 0}},
        {program.frmMessage->Img_Button_OK, {1, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.Button->Shown_Picture(), 0) << "design picture";
        Press(c.Button, Qt::RightButton); // no click: only the picture changes
        Release(c.Button, Qt::RightButton);
        Leave(c.Button);
        EXPECT_EQ(Picture_Sequence(c.Button), c.Expected)
            << c.Button->parentWidget()->metaObject()->className();
        // The list may be empty, and index 0 would then be out of range. Equal cache keys mean
        // that the label shows the very pixmap from the list, not a scaled or redrawn one.
        if (!c.Button->Pictures().isEmpty()) {
            EXPECT_EQ(c.Button->pixmap().cacheKey(), c.Button->Pictures()[0].cacheKey());
        }
    }
}

TEST_F(Chrome_Test, A_Double_Click_Acts_Once) {
    Program& program = Start();
    Image_Button* button = program.frmMain->Img_Send_File_Connect;
    int clicks = 0;
    int double_clicks = 0;
    QObject::connect(button, &Image_Button::Clicked, [&] { ++clicks; });
    QObject::connect(button, &Image_Button::Double_Clicked, [&] { ++double_clicks; });
    Press(button);
    Release(button);
    // Qt delivers the second press of a double click as MouseButtonDblClick in place of a press,
    // followed by an ordinary release. The button has to look pressed again, yet that second
    // release must not count as another click.
    Mouse(button, QEvent::MouseButtonDblClick, {2, 2}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(button->Shown_Picture(), 2);
    Release(button);
    EXPECT_EQ(button->Shown_Picture(), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(double_clicks, 1);
}

TEST_F(Chrome_Test, Minimize_Keeps_Pressed_Picture_On_Main_Window_Only) {
    Program& program = Start();
    TfrmMain& main = *program.frmMain;
    TfrmConnect& connect_window = *program.frmConnect;
    main.show();
    connect_window.show();

    Enter(main.Img_Minimize_Window);
    Press(main.Img_Minimize_Window);
    // Taken before the release, to show that the picture was already 2 while the button was down
    // and simply stays so. The connection window's button goes back to 0 instead.
    const int main_down = main.Img_Minimize_Window->Shown_Picture();
    Release(main.Img_Minimize_Window);
    EXPECT_EQ(main_down, 2);
    EXPECT_EQ(main.Img_Minimize_Window->Shown_Picture(), 2);
    EXPECT_TRUE(main.windowState() & Qt::WindowMinimized) << "the image's own minimise is not undone";

    Enter(connect_window.Img_Minimize_Window);
    Press(connect_window.Img_Minimize_Window);
    EXPECT_EQ(connect_window.Img_Minimize_Window->Shown_Picture(), 2);
    Release(connect_window.Img_Minimize_Window);
    EXPECT_EQ(connect_window.Img_Minimize_Window->Shown_Picture(), 0);
    EXPECT_TRUE(connect_window.windowState() & Qt::WindowMinimized);
}

TEST_F(Chrome_Test, Main_Window_And_Splash_Undo_State_Changes_From_Outside) {
    Program& program = Start();
    TfrmMain& main = *program.frmMain;
    main.show();
    // The counterpart of the minimise test: a state set from outside is undone at once, while the
    // one that comes from the window's own image stays.
    for (Qt::WindowState outside : {Qt::WindowMaximized, Qt::WindowMinimized, Qt::WindowFullScreen}) {
        main.setWindowState(outside);
        // WindowActive is masked out because it only tells which window has the focus, and that
        // may differ from run to run.
        EXPECT_EQ(main.windowState() & ~Qt::WindowActive, Qt::WindowNoState) << outside;
        program.frmStartup_Screen->setWindowState(outside);
        EXPECT_EQ(program.frmStartup_Screen->windowState() & ~Qt::WindowActive, Qt::WindowNoState) << outside;
    }
    // The connection window follows the window system freely.
    program.frmConnect->show();
    program.frmConnect->setWindowState(Qt::WindowMaximized);
    EXPECT_TRUE(program.frmConnect->windowState() & Qt::WindowMaximized);
}

TEST_F(Chrome_Test, Title_Strip_Drags_With_Any_Button_Without_Clamping) {
    Program& program = Start();
    for (QWidget* window : std::initializer_list<QWidget*>{program.frmMain.get(), program.frmConnect.get()}) {
        window->show();
        window->move(10, 5);
        auto* strip = window->findChild<Title_Drag_Area*>();
        ASSERT_NE(strip, nullptr);
        // The drag is measured from the press point: (50, 10) to (150, -10) is 100 right and 20
        // up, so the window goes from (10, 5) to (110, -15). The right button is used to show that
        // the drag is not tied to the left one.
        Mouse(strip, QEvent::MouseButtonPress, {50, 10}, Qt::RightButton, Qt::RightButton);
        Mouse(strip, QEvent::MouseMove, {150, -10}, Qt::NoButton, Qt::RightButton);
        EXPECT_EQ(window->pos(), QPoint(110, -15)) << "100 right, 20 up, partly off the screen";
        Mouse(strip, QEvent::MouseButtonRelease, {50, 10}, Qt::RightButton, Qt::NoButton);
        // A move with no button held must not shift the window, which would happen if the release
        // had left the drag active.
        Mouse(strip, QEvent::MouseMove, {90, 40}, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(window->pos(), QPoint(110, -15)) << "the drag ended with the release";
    }
}

TEST_F(Chrome_Test, Close_Image_Or_Close_Request_Ends_The_Program_From_Either_Window) {
    Program& program = Start();
    // Calls the splash's timer handler directly, so the test reaches the connection window without
    // waiting for the real timer.
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    Click(program.frmConnect->Img_Close_Window);
    EXPECT_EQ(End_Program_Calls, 1) << "although the main window was never shown";
    Click(program.frmMain->Img_Close_Window);
    EXPECT_EQ(End_Program_Calls, 2);

    // Alt+F4 or the window manager: the program ends rather than losing its only window.
    EXPECT_FALSE(program.frmConnect->close());
    EXPECT_TRUE(program.frmConnect->isVisible());
    EXPECT_EQ(End_Program_Calls, 3);
    program.frmMain->show();
    EXPECT_FALSE(program.frmMain->close());
    EXPECT_EQ(End_Program_Calls, 4);
}

TEST(Message_Placement_Test, Centred_On_The_Main_Window_Halves_To_Even) {
    struct Case {
        QRect Main;
        QPoint Expected;
    };
    // The popup is 303 x 143. For a main window 268 wide at x 100 the offset is (268 - 303) / 2 =
    // -17.5, rounded to -18, giving 82; for 536 it is 116.5, rounded to 116, giving 216. Rounding
    // halves away from zero would give 217 there, so the cases tell the two rules apart.
    const Case cases[] = {
        {{100, 200, 268, 435}, {82, 346}}, {{100, 200, 536, 435}, {216, 346}},
        {{0, 0, 268, 435}, {-18, 146}},    {{-300, -100, 270, 436}, {-316, 46}}, // -16.5 to -16, 146.5 to 146
        {{0, 0, 270, 438}, {-16, 148}},                                          // 147.5 to 148
    };
    for (const Case& c : cases)
        EXPECT_EQ(TfrmMessage::Centred_On(c.Main), c.Expected) << c.Main.width();
}

// Every text the program can put in the popup, with the system's reasons that a settings file's
// trouble can bring.
QStringList Every_Popup_Message() {
    QStringList all;
    for (const Settings_File_Status status :
         {Settings_Not_Found, Settings_Corrupted, Settings_Restored_Not_Found, Settings_Restored_Corrupted}) {
        // The status is set by hand, so each message can be had without bringing a real file into
        // that condition.
        Settings_File file;
        file.Status = status;
        all << file.Status_Message();
    }
    for (int32_t code = 1; code <= 5; ++code)
        all << Transfer_Error_Message(code);
    all << Previous_Transfer_Ending_Message() << Job_Log_Failure_Message();
    all << TfrmConnect::Empty_Address_Box_Message();
    // Errors that opening, reading or replacing a file can plausibly give. The two below are added
    // only where the platform defines them.
    std::vector<int> reasons = {EACCES, EPERM,  EIO,   ENOSPC,       EROFS,   EISDIR,
                                ENOENT, EMFILE, EBUSY, ENAMETOOLONG, ENOTDIR, ENFILE};
#ifdef EDQUOT
    reasons.push_back(EDQUOT);
#endif
#ifdef ETXTBSY
    reasons.push_back(ETXTBSY);
#endif
    for (const int reason : reasons) {
        const QString text = qt_error_string(reason);
        // The system's wording varies in length, so each reason is tried in both the read and the
        // save message, together with the file name.
        all << Settings_Read_Error_Message(QString::fromLatin1(Settings_File::File_Name), text)
            << Settings_Save_Error_Message(QString::fromLatin1(Settings_File::File_Name), text);
    }
    return all;
}

TEST_F(Chrome_Test, Every_Popup_Message_Fits_The_Popup_Whole) {
    // The program is started to get the real label, with the font, alignment and margins that
    // decide whether a text fits.
    Program& program = Start();
    const QLabel& label = *program.frmMessage->lbl_Message;
    const QFontMetrics metrics(label.font());
    for (const QString& text : Every_Popup_Message()) {
        // An empty text would fit any label and prove nothing.
        ASSERT_FALSE(text.isEmpty());
        // Measures the text wrapped at the label's width. Too many lines show up as excess height,
        // and a single word too long to wrap shows up as excess width.
        const QRect needed = metrics.boundingRect(
            label.contentsRect(), static_cast<int>(label.alignment()) | Qt::TextWordWrap, text);
        EXPECT_LE(needed.width(), label.contentsRect().width()) << text.toStdString();
        EXPECT_LE(needed.height(), label.contentsRect().height()) << text.toStdString();
    }
}

TEST_F(Chrome_Test, Popup_Centres_When_Shown_Replaces_Text_In_Place_And_Hides_On_OK) {
    Program& program = Start();
    TfrmMessage& popup = *program.frmMessage;
    TfrmMain& main = *program.frmMain;
    // Start may already have opened the popup with a message of its own. It has to be hidden
    // first, since the popup is centred only when it goes from hidden to shown.
    Click(popup.Img_Button_OK);
    ASSERT_FALSE(popup.isVisible());
    EXPECT_EQ(popup.size(), QSize(303, 143));
    EXPECT_EQ(popup.lbl_Message->geometry(), QRect(11, 40, 280, 58));

    main.move(100, 200);
    popup.Show_Message(QStringLiteral("ERROR: No responce from TALVO"));
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.pos(), QPoint(82, 346));

    // Moving the main window makes a second centring visible: had the popup been placed anew, its
    // position would differ from (82, 346).
    main.move(400, 400);
    popup.Show_Message(QStringLiteral("Unable to write file to USB"));
    EXPECT_EQ(popup.pos(), QPoint(82, 346)) << "a visible popup keeps its place";
    EXPECT_EQ(popup.lbl_Message->text(), QStringLiteral("Unable to write file to USB"));

    Click(popup.Img_Button_OK);
    EXPECT_FALSE(popup.isVisible());
    main.move(100, 200);
    // The Tools button widens the main window to 536, so the same corner now gives x = 216 where
    // the narrow window gave 82.
    Click(main.Img_Button_Tools);
    popup.Show_Message(QStringLiteral("File transfer canceled by\nuser on TALVO"));
    EXPECT_EQ(popup.pos(), QPoint(216, 346));
}

} // namespace
} // namespace talvo::test
