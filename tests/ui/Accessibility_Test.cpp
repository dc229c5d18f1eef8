// What a screen reader is told, read through Qt's accessibility interfaces in this process: roles,
// names, states, values and one action per kind of control.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>

#include "Ui_Fixture.h"

namespace talvo::test {
namespace {

using Accessibility_Test = Ui_Fixture;

// A missing interface is recorded as a failure under the control's object name, but the test goes
// on and null is returned. A caller that uses the result afterwards needs its own ASSERT_NE to
// stop in time.
QAccessibleInterface* Describe(QObject* control) {
    QAccessibleInterface* description = QAccessible::queryAccessibleInterface(control);
    EXPECT_NE(description, nullptr) << control->objectName().toStdString();
    return description;
}

// Gives an empty string when there is no interface, so a comparison with the expected name fails
// instead of crashing.
QString Name(QObject* control) {
    QAccessibleInterface* d = Describe(control);
    return d ? d->text(QAccessible::Name) : QString();
}

// Starts with the tools panel open and a message showing, because both states are undone later
// through press actions: the Tools button closes the panel and OK hides the message.
TEST_F(Accessibility_Test, Image_Buttons_Are_Buttons_Named_By_Their_Captions) {
    Write_Settings([](Settings_Structure& s) { s.Set_Tools_Window_Open(true); });
    Program& program = Start();
    program.Shell.Show_Message(QStringLiteral("Unable to write file to USB"));
    TfrmMain& m = *program.frmMain;
    TfrmConnect& c = *program.frmConnect;
    const std::pair<Image_Button*, const char*> buttons[] = {
        {c.Img_Button_Connect, "Connect"},
        {m.Img_Button_Disconnect, "Disconnect"},
        {m.Img_Send_File_Connect, "Send file"},
        {m.Img_Button_Tools, "Tools"},
        {m.Img_Button_Parts_Reset, "Reset"},
        {m.Img_Get_Tools_Data, "Get tools data"},
        {m.Img_Generate_Text_File, "Generate text file"},
        {m.Img_Minimize_Window, "Minimise"},
        {m.Img_Close_Window, "Close"},
        {c.Img_Minimize_Window, "Minimise"},
        {c.Img_Close_Window, "Close"},
        {program.frmMessage->Img_Button_OK, "OK"},
    };
    for (const auto& [button, caption] : buttons) {
        QAccessibleInterface* d = Describe(button);
        // The lines below dereference d, so a null here ends the whole test, not just this
        // button's turn.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->role(), QAccessible::Button) << caption;
        EXPECT_EQ(d->text(QAccessible::Name), QString::fromLatin1(caption));
        EXPECT_TRUE(d->state().focusable) << caption;
        ASSERT_NE(d->actionInterface(), nullptr) << caption;
        EXPECT_TRUE(d->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()))
            << caption;
    }

    // The press action acts like a click.
    QAccessibleInterface* tools = Describe(m.Img_Button_Tools);
    // The panel was opened by the settings, so this press closes it: the window goes back to its
    // normal width and byte 84 of the settings file, the open flag, is written as 0.
    tools->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m.width(), TfrmMain::Normal_Width);
    EXPECT_EQ(File_Byte(84), 0);
    // The closed panel's buttons are out of the keyboard's way.
    EXPECT_FALSE(Describe(m.Img_Get_Tools_Data)->state().focusable);
    // Closing through the connect window must ask for the end of the program exactly once. The
    // message window has to survive that, or the OK press below would have nothing to hide.
    Describe(c.Img_Close_Window)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(End_Program_Calls, 1);
    ASSERT_TRUE(program.frmMessage->isVisible());
    Describe(program.frmMessage->Img_Button_OK)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(program.frmMessage->isVisible());
}

// Changes the tick once through the accessibility action and once through the click handler. The
// same interface object is read after both, so its state has to follow the control and not be a
// copy from when it was queried.
TEST_F(Accessibility_Test, The_Network_Tick_Is_A_Check_Box_With_Its_State) {
    Program& program = Start();
    TfrmConnect& c = *program.frmConnect;
    QAccessibleInterface* tick = Describe(c.Img_My_TALVO_Network_Tick);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->role(), QAccessible::CheckBox);
    EXPECT_EQ(tick->text(QAccessible::Name), QStringLiteral("Connected to My TALVO network"));
    EXPECT_TRUE(tick->state().checkable);
    EXPECT_FALSE(tick->state().checked);
    tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(tick->state().checked);
    EXPECT_TRUE(c.Network_Tick_State);
    // The toggle also reaches the settings file: byte 48 holds the tick, 1 for set.
    EXPECT_EQ(File_Byte(48), 1);
    c.Img_My_TALVO_Network_TickClick(); // by the mouse
    EXPECT_FALSE(tick->state().checked);
}

TEST_F(Accessibility_Test, Boxes_Say_What_They_Hold_And_Labels_Expose_Their_Text) {
    Program& program = Start();
    TfrmConnect& c = *program.frmConnect;
    TfrmMain& m = *program.frmMain;
    // Gives one box a known text. The loop compares each value only with the box's own text, so
    // the literal "61" checked after it shows that a real entry comes through.
    c.Edit_IP2->setText(QStringLiteral("61"));
    const std::pair<QLineEdit*, const char*> boxes[] = {
        {c.Edit_IP0, "IP address, first octet"}, {c.Edit_IP1, "IP address, second octet"},
        {c.Edit_IP2, "IP address, third octet"}, {c.Edit_IP3, "IP address, fourth octet"},
        {c.Edit_Machine_Name, "Machine name"},   {m.Edit_TALVO_Folder, "Folder on the USB drive"},
    };
    for (const auto& [box, name] : boxes) {
        QAccessibleInterface* d = Describe(box);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->role(), QAccessible::EditableText) << name;
        EXPECT_EQ(d->text(QAccessible::Name), QString::fromLatin1(name));
        EXPECT_EQ(d->text(QAccessible::Value), box->text()) << name;
    }
    EXPECT_EQ(Describe(c.Edit_IP2)->text(QAccessible::Value), QStringLiteral("61"));

    // Set after the window was built, so the name has to follow the label's current text and not
    // the one it started with.
    m.lbl_Jobs->setText(QStringLiteral("Jobs: 12"));
    // The cast is needed because a braced list in a range-for must have one element type, here
    // QLabel*.
    for (QLabel* label : {c.lbl_Connected_To_My_TALVO, c.lbl_Machine_Name_Hint,
                          static_cast<QLabel*>(c.Label2), m.lbl_Jobs, m.lbl_Machine_Name}) {
        QAccessibleInterface* d = Describe(label);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->role(), QAccessible::StaticText);
        EXPECT_EQ(d->text(QAccessible::Name), label->text());
    }
    EXPECT_EQ(Name(m.lbl_Jobs), QStringLiteral("Jobs: 12"));
}

TEST_F(Accessibility_Test, The_Ring_Is_A_Progress_Bar_With_Its_Value) {
    Program& program = Start();
    TfrmMain& m = *program.frmMain;
    QAccessibleInterface* ring = Describe(m.Img_ProgressBar);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->role(), QAccessible::ProgressBar);
    EXPECT_EQ(ring->text(QAccessible::Name), QStringLiteral("Job progress"));
    QAccessibleValueInterface* value = ring->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    // A middle value and both ends of the range, with the drop from 100 to 0 last, so that a
    // falling value is seen too. Each must arrive as a number and as text, 42 as "42%".
    for (const int percent : {42, 100, 0}) {
        m.Show_Progress(percent);
        EXPECT_EQ(value->currentValue().toInt(), percent);
        EXPECT_EQ(ring->text(QAccessible::Value), QStringLiteral("%1%").arg(percent));
    }
}

// Checks the rows first without tool names, then with names and the list scrolled, so that the row
// texts are seen to change with both the data and the slider position.
TEST_F(Accessibility_Test, The_Tool_Rows_Are_A_List_Of_Number_And_Name) {
    Write_Settings([](Settings_Structure& s) { s.Set_Tools_Window_Open(true); });
    Program& program = Start();
    TfrmMain& m = *program.frmMain;
    m.show();
    QAccessibleInterface* list = Describe(m.Tool_List_Access);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Tool list"));
    ASSERT_EQ(list->childCount(), 10);
    EXPECT_EQ(list->child(0)->role(), QAccessible::ListItem);
    // With no tool name set, a row reads as its number and a dash.
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("0 -"));
    EXPECT_EQ(list->child(9)->text(QAccessible::Name), QStringLiteral("9 -"));
    // Child and index must be inverse to each other, and a child must lead back to its list, since
    // a screen reader walks the tree both ways.
    EXPECT_EQ(list->indexOfChild(list->child(4)), 4);
    EXPECT_EQ(list->child(4)->parent(), list);

    // Each name carries its own tool number, so a row that showed the name of another tool would
    // give itself away, as in "45 Drill 44".
    for (int tool = 0; tool < Tools_Data_Table::Size; ++tool)
        program.Tools_Data.Set_Tool_Name(tool, "Drill " + std::to_string(tool));
    // A click at this height on the slider track moves the list so that tool 45 is on top. Ten
    // rows follow in sequence, so the last one, child 9, is tool 45 + 9 = 54.
    Press(m.lbl_Tools_Sliderbar_Back, Qt::LeftButton, {8, 157});
    Release(m.lbl_Tools_Sliderbar_Back, Qt::LeftButton, {8, 157});
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("45 Drill 45"));
    EXPECT_EQ(list->child(9)->text(QAccessible::Name), QStringLiteral("54 Drill 54"));
    // A row's place is the row's place on the screen.
    const QRect row = list->child(2)->rect();
    // Accessible rectangles are in screen coordinates, so the row's place in the window, 116
    // pixels down for the third row, is mapped to the screen before comparing. The hit test below
    // goes the other way, from a screen point back to the row.
    EXPECT_EQ(row.top(), m.mapToGlobal(QPoint(0, 116)).y());
    EXPECT_EQ(list->childAt(row.center().x(), row.center().y()), list->child(2));

    // The slider is there for screen readers too.
    QAccessibleInterface* slider = Describe(m.lbl_Tools_Sliderbar_Back);
    EXPECT_EQ(slider->role(), QAccessible::ScrollBar);
    EXPECT_EQ(slider->text(QAccessible::Name), QStringLiteral("Tool list position"));
}

} // namespace
} // namespace talvo::test
