// The windows by keyboard: Tab order, Space and Enter on image buttons, Enter in the boxes, the
// popup's Escape and Enter, the focus mark, and the tool slider's keys. Key events go to the
// control that has the keyboard focus of an active window, as a keyboard's do.

#include <QTest>

#include "Ui_Fixture.h"

namespace talvo::test {
namespace {

class Keyboard_Test : public Ui_Fixture {
  protected:
    // A valid settings file, so no start-up popup takes the focus.
    Program& Start_Quiet() {
        Write_Settings([](Settings_Structure&) {});
        return Start();
    }
};

// Shows the window and makes it the active one.
void Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// A key pressed and released where the focus is, each half going to the focused control of its
// moment (a press may move the focus).
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWidget* target = QApplication::focusWidget();
        if (target == nullptr)
            target = QApplication::activeWindow();
        if (type == QEvent::KeyRelease && target == nullptr)
            return; // the press closed the window
        ASSERT_NE(target, nullptr) << "no window has the keyboard";
        QKeyEvent event(type, key, modifiers);
        QApplication::sendEvent(target, &event);
    }
}

std::vector<QWidget*> Tab_Walk(int steps, int key = Qt::Key_Tab) {
    std::vector<QWidget*> seen;
    for (int k = 0; k < steps; ++k) {
        Key(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        seen.push_back(QApplication::focusWidget());
    }
    return seen;
}

TEST_F(Keyboard_Test, Connection_Window_Tab_Order_Starts_With_The_Name_And_The_Octets) {
    Program& program = Start_Quiet();
    TfrmConnect& w = *program.frmConnect;
    Activate(&w);
    w.Edit_Machine_Name->setFocus(Qt::TabFocusReason);
    const std::vector<QWidget*> forward{w.Edit_IP0,
                                        w.Edit_IP1,
                                        w.Edit_IP2,
                                        w.Edit_IP3,
                                        w.Img_Button_Connect,
                                        w.Img_My_TALVO_Network_Tick,
                                        w.Img_Minimize_Window,
                                        w.Img_Close_Window,
                                        w.Edit_Machine_Name};
    EXPECT_EQ(Tab_Walk(9), forward);
    const std::vector<QWidget*> backward{w.Img_Close_Window, w.Img_Minimize_Window};
    EXPECT_EQ(Tab_Walk(2, Qt::Key_Backtab), backward);

    // With the tick set the hidden boxes are skipped.
    w.Img_My_TALVO_Network_TickClick();
    w.Edit_Machine_Name->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Tab_Walk(1), std::vector<QWidget*>{w.Img_Button_Connect});
}

TEST_F(Keyboard_Test, Space_And_Enter_Press_Connect_And_Enter_In_Every_Box_Does_Too) {
    struct Case {
        const char* Focus; // the control that has the focus
        int Key;
    };
    const Case cases[] = {{"Img_Button_Connect", Qt::Key_Space}, {"Img_Button_Connect", Qt::Key_Return},
                          {"Img_Button_Connect", Qt::Key_Enter}, {"Edit_IP0", Qt::Key_Return},
                          {"Edit_IP3", Qt::Key_Enter},           {"Edit_Machine_Name", Qt::Key_Return}};
    for (const Case& c : cases) {
        Program& program = Start_Quiet();
        TfrmConnect& w = *program.frmConnect;
        Activate(&w);
        const std::array<const char*, 4> octets{"127", "0", "61", "9"};
        for (std::size_t i = 0; i < 4; ++i)
            w.Edit_IP[i]->setText(QString::fromLatin1(octets[i]));
        QWidget* focus = c.Focus == std::string("Img_Button_Connect")
                             ? static_cast<QWidget*>(w.Img_Button_Connect)
                         : c.Focus == std::string("Edit_Machine_Name")
                             ? static_cast<QWidget*>(w.Edit_Machine_Name)
                             : w.findChild<QLineEdit*>(QString::fromLatin1(c.Focus));
        ASSERT_NE(focus, nullptr) << c.Focus;
        focus->setFocus(Qt::TabFocusReason);
        Key(c.Key);
        EXPECT_TRUE(program.Settings.Settings.Was_Connected()) << c.Focus << " key " << c.Key;
        EXPECT_FALSE(w.isVisible()) << c.Focus;
        EXPECT_TRUE(program.frmMain->isVisible()) << c.Focus;
        EXPECT_EQ(program.Controller_Link.Network.Controller_IP, "127.0.61.9") << c.Focus;
        program.Controller_Session.Stop_Link();
        Stop();
    }
}

TEST_F(Keyboard_Test, A_Key_Press_Shows_The_Pressed_Picture_And_Acts_On_Release) {
    Program& program = Start_Quiet();
    TfrmMain& w = *program.frmMain;
    Activate(&w);
    int clicks = 0;
    QObject::connect(w.Img_Send_File_Connect, &Image_Button::Clicked, [&] { ++clicks; });
    w.Img_Send_File_Connect->setFocus(Qt::TabFocusReason);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(w.Img_Send_File_Connect, &press);
    EXPECT_EQ(w.Img_Send_File_Connect->Shown_Picture(), 2);
    EXPECT_EQ(clicks, 0);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w.Img_Send_File_Connect, &repeat);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(w.Img_Send_File_Connect, &release);
    EXPECT_EQ(w.Img_Send_File_Connect->Shown_Picture(), 0) << "the pointer is elsewhere";
    EXPECT_EQ(clicks, 1) << "a held key clicks once";
    // Other keys press nothing.
    for (const int key : {Qt::Key_A, Qt::Key_Escape, Qt::Key_Down})
        Key(key);
    EXPECT_EQ(clicks, 1);

    // The network tick toggles with Space and is saved.
    TfrmConnect& c = *program.frmConnect;
    Activate(&c);
    c.Img_My_TALVO_Network_Tick->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    EXPECT_TRUE(c.Network_Tick_State);
    EXPECT_EQ(File_Byte(48), 1);
    Key(Qt::Key_Space);
    EXPECT_FALSE(c.Network_Tick_State);
    EXPECT_EQ(File_Byte(48), 0);
}

// A small window of its own with one button of each picture scheme the windows use, and a box to
// move the focus to.
struct Button_Window {
    explicit Button_Window(Picture_Scheme scheme) {
        QList<QPixmap> pictures;
        for (const Qt::GlobalColor colour : {Qt::red, Qt::green, Qt::blue}) {
            QPixmap picture(20, 10);
            picture.fill(colour);
            pictures << picture;
        }
        Button = new Image_Button(&Window, pictures, scheme);
        Button->setGeometry(0, 0, 20, 10);
        Box = new QLineEdit(&Window);
        Box->setGeometry(0, 20, 60, 20);
        // Away from the pointer, which rests at the screen's corner.
        Window.setGeometry(500, 400, 100, 60);
        QObject::connect(Button, &Image_Button::Clicked, [this] { ++Clicks; });
    }
    QWidget Window;
    Image_Button* Button;
    QLineEdit* Box;
    int Clicks = 0;
};

TEST_F(Keyboard_Test, After_A_Key_Press_A_Button_Shows_The_Picture_For_Where_The_Pointer_Is) {
    struct Case {
        const char* Name;
        Picture_Scheme Scheme;
        bool Pointer_Over;
        int Pressed; // picture while the key is down
        int After;   // once it is up, and still after the focus has gone
    };
    const Case cases[] = {
        {"Connect, pointer elsewhere", {}, false, 2, 0},
        {"Connect, pointer over", {}, true, 2, 1},
        {"connection window's minimise, pointer over", {1, 0, 2, 0}, true, 2, 0},
        {"close, pointer elsewhere", {1, 0, Picture_Scheme::None, Picture_Scheme::None}, false, 0, 0},
        {"close, pointer over", {1, 0, Picture_Scheme::None, Picture_Scheme::None}, true, 1, 1},
    };
    for (const Case& c : cases) {
        Button_Window w(c.Scheme);
        Activate(&w.Window);
        if (c.Pointer_Over)
            Enter(w.Button);
        w.Button->setFocus(Qt::TabFocusReason);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(w.Button, &press);
        EXPECT_EQ(w.Button->Shown_Picture(), c.Pressed) << c.Name;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
        QApplication::sendEvent(w.Button, &release);
        EXPECT_EQ(w.Button->Shown_Picture(), c.After) << c.Name;
        EXPECT_EQ(w.Clicks, 1) << c.Name;
        Key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w.Box) << c.Name;
        EXPECT_EQ(w.Button->Shown_Picture(), c.After) << c.Name;
        EXPECT_EQ(w.Button->pixmap().cacheKey(), w.Button->Pictures()[c.After].cacheKey()) << c.Name;
    }
    {
        // A key held down while the focus leaves: no click, and the pressed picture goes.
        Button_Window w({});
        Activate(&w.Window);
        w.Button->setFocus(Qt::TabFocusReason);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w.Button, &press);
        ASSERT_EQ(w.Button->Shown_Picture(), 2);
        w.Box->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(w.Button->Shown_Picture(), 0);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w.Button, &release);
        EXPECT_EQ(w.Clicks, 0);
        EXPECT_EQ(w.Button->Shown_Picture(), 0);
    }
}

// The main window has the keyboard: Enter and Space leave it as it is.
void Expect_Keys_Press_Nothing(Program& program, const char* when) {
    TfrmMain& m = *program.frmMain;
    EXPECT_FALSE(qobject_cast<Image_Button*>(QApplication::focusWidget())) << when;
    for (const int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
        Key(key);
    EXPECT_TRUE(m.isVisible()) << when;
    EXPECT_FALSE(m.windowState() & Qt::WindowMinimized) << when;
    EXPECT_TRUE(program.Settings.Settings.Was_Connected()) << when;
    EXPECT_EQ(m.width(), TfrmMain::Normal_Width) << when;
}

// The first focus as a user's start leaves it: the splash's time runs out, the window comes up and
// the window system activates it. Nothing here puts the focus anywhere.
TEST_F(Keyboard_Test, Windows_Come_Up_With_A_Focus_That_Presses_Nothing_By_Accident) {
    Write_Settings([](Settings_Structure& s) {
        s.Set_Machine_Name("Lathe");
        s.Set_IP_Address({127, 0, 0, 23});
    });
    Program& program = Start();
    program.frmStartup_Screen->tmrStartup_TimeTimer();
    TfrmConnect& c = *program.frmConnect;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c));
    ASSERT_EQ(QApplication::focusWidget(), c.Edit_Machine_Name);
    // Typing goes into the name, Space included; nothing is minimised.
    Type_Text(QApplication::focusWidget(), QStringLiteral(" 2"));
    EXPECT_EQ(program.Settings.Settings.Machine_Name(), "Lathe 2");
    EXPECT_FALSE(c.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(c.isVisible());

    // Enter connects; the main window comes up, and further Enter or Space presses nothing there.
    Key(Qt::Key_Return);
    TfrmMain& m = *program.frmMain;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    const QImage disconnect_look = m.Img_Button_Disconnect->grab().toImage();
    Expect_Keys_Press_Nothing(program, "after Connect");
    EXPECT_EQ(m.Img_Button_Disconnect->grab().toImage(), disconnect_look);
    // Tab reaches the first button, marked.
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m.Img_Button_Disconnect);
    EXPECT_NE(m.Img_Button_Disconnect->grab().toImage(), disconnect_look);
    program.Controller_Session.Stop_Link();
    Stop();

    // The next start comes up connected, straight into the main window.
    Program& again = Start();
    again.frmStartup_Screen->tmrStartup_TimeTimer();
    ASSERT_TRUE(QTest::qWaitForWindowActive(again.frmMain.get()));
    Expect_Keys_Press_Nothing(again, "at a start in the connected view");
    again.Controller_Session.Stop_Link();
}

TEST_F(Keyboard_Test, Escape_Enter_And_Space_Answer_The_Popup) {
    Program& program = Start_Quiet();
    for (const int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // The window system hands the keyboard back to the main window when the popup goes.
        Activate(program.frmMain.get());
        program.Shell.Show_Message(QStringLiteral("Unable to write file to USB"));
        Activate(program.frmMessage.get());
        EXPECT_EQ(QApplication::focusWidget(), program.frmMessage->Img_Button_OK);
        Key(key);
        EXPECT_FALSE(program.frmMessage->isVisible()) << key;
    }
}

TEST_F(Keyboard_Test, Main_Window_Tab_Order_Includes_The_Tool_Panel_Only_While_It_Is_Open) {
    Program& program = Start_Quiet();
    TfrmMain& w = *program.frmMain;
    Activate(&w);
    w.Img_Button_Disconnect->setFocus(Qt::TabFocusReason);
    const std::vector<QWidget*> normal{w.Edit_TALVO_Folder,      w.Img_Send_File_Connect, w.Img_Button_Tools,
                                       w.Img_Button_Parts_Reset, w.Img_Minimize_Window,   w.Img_Close_Window,
                                       w.Img_Button_Disconnect};
    EXPECT_EQ(Tab_Walk(7), normal);

    w.Img_Button_Tools->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    ASSERT_EQ(w.width(), TfrmMain::Tools_Width);
    const std::vector<QWidget*> open{w.Img_Button_Parts_Reset, w.Img_Get_Tools_Data, w.Img_Generate_Text_File,
                                     w.lbl_Tools_Sliderbar_Back, w.Img_Minimize_Window};
    EXPECT_EQ(Tab_Walk(5), open);

    // Closing the panel from the keyboard while a panel control has the focus.
    w.lbl_Tools_Sliderbar_Back->setFocus(Qt::TabFocusReason);
    w.Img_Button_ToolsClick();
    EXPECT_EQ(QApplication::focusWidget(), w.Img_Button_Tools);
}

TEST_F(Keyboard_Test, The_Focus_Mark_Is_Drawn_In_The_Highlight_Colour) {
    Program& program = Start_Quiet();
    {
        // A window activated by the mouse shows no mark: it looks exactly as drawn.
        TfrmMain& m = *program.frmMain;
        const QImage before = m.Img_Button_Disconnect->grab().toImage();
        Activate(&m);
        EXPECT_EQ(m.Img_Button_Disconnect->grab().toImage(), before);
        Key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), m.Img_Button_Disconnect);
        EXPECT_NE(m.Img_Button_Disconnect->grab().toImage(), before)
            << "marked once the keyboard moved there";
    }
    TfrmConnect& w = *program.frmConnect;
    Activate(&w);
    w.Edit_Machine_Name->setFocus(Qt::TabFocusReason);
    for (Image_Button* button : {w.Img_Button_Connect, w.Img_Close_Window, w.Img_My_TALVO_Network_Tick}) {
        const QImage plain = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        const QImage marked = button->grab().toImage();
        const QPoint top_middle(marked.width() / 2, 0);
        EXPECT_EQ(marked.pixelColor(top_middle).rgb(), Colour_Highlight.rgb())
            << button->accessibleName().toStdString();
        EXPECT_NE(plain.pixelColor(top_middle).rgb(), Colour_Highlight.rgb());
        w.Edit_Machine_Name->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(button->grab().toImage(), plain) << "the mark goes with the focus";
    }
}

TEST_F(Keyboard_Test, Slider_Keys_Move_The_List_To_Places_The_Mouse_Gives) {
    Write_Settings([](Settings_Structure& s) { s.Set_Tools_Window_Open(true); });
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    for (int tool = 0; tool < Tools_Data_Table::Size; ++tool)
        program.Tools_Data.Set_Tool_Name(tool, "T" + std::to_string(tool));
    Activate(&w);
    w.Tool_List_Count = 32;
    w.Set_Tool_Slider_Image();
    w.lbl_Tools_Sliderbar_Back->setFocus(Qt::TabFocusReason);
    struct Step {
        int Key, First;
    };
    const Step steps[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2},      {Qt::Key_PageDown, 12},
                          {Qt::Key_Up, 11},  {Qt::Key_PageDown, 21}, {Qt::Key_PageDown, 22},
                          {Qt::Key_Home, 0}, {Qt::Key_PageUp, 0},    {Qt::Key_End, 22}};
    for (const Step& step : steps) {
        Key(step.Key);
        EXPECT_EQ(w.lbl_Tool_No_Row[0]->text(), QString::number(step.First)) << step.Key;
        EXPECT_EQ(w.lbl_Tool_Name_Row[9]->text(), QStringLiteral("T%1").arg(step.First + 9));
        // The mouse on the thumb's centre shows the same rows.
        const int thumb_top = w.Img_Tools_Scrrolbar->y();
        Press(w.lbl_Tools_Sliderbar_Back, Qt::LeftButton, {8, thumb_top + 50 - 32});
        Release(w.lbl_Tools_Sliderbar_Back, Qt::LeftButton, {8, thumb_top + 50 - 32});
        EXPECT_EQ(w.Img_Tools_Scrrolbar->y(), thumb_top);
        EXPECT_EQ(w.lbl_Tool_No_Row[0]->text(), QString::number(step.First));
    }
    EXPECT_EQ(w.Img_Tools_Scrrolbar->y(), 245);
    Key(Qt::Key_Home);
    EXPECT_EQ(w.Img_Tools_Scrrolbar->y(), 34);
}

} // namespace
} // namespace talvo::test
