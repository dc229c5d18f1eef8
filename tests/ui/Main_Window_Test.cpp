// The main window: places, both layouts and the tools button, timers, drops, the progress ring.

#include <QPainter>

#include "Ui_Fixture.h"
#include "assets/Artwork.h"
#include "ui/Keep_Selection_Line_Edit.h"

namespace talvo::test {
namespace {

using Main_Window_Test = Ui_Fixture;

// Places are relative to each control's parent. The tool rows have no even pitch: the names go
// from y 59 in row 0 to 290 in row 8, which is 231 pixels over 8 rows, while the numbers go down
// 31 from row 8 to row 9. A new row's place therefore can't be worked out from another's.
TEST_F(Main_Window_Test, Controls_Sit_At_Their_Places) {
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    struct Case {
        QWidget* Control;
        QRect Place;
    };
    const Case cases[] = {
        {w.Img_Button_Disconnect, {41, 72, 187, 20}},
        {w.Img_Send_File_Connect, {41, 309, 187, 20}},
        {w.Img_Button_Tools, {41, 337, 187, 20}},
        {w.Img_Button_Parts_Reset, {155, 364, 73, 18}},
        {w.Img_Get_Tools_Data, {277, 360, 226, 27}},
        {w.Img_Generate_Text_File, {277, 398, 226, 27}},
        {w.Img_Titlebar_Icon, {3, 2, 15, 15}},
        {w.Img_Drop_NC_File, {115, 193, 39, 40}},
        {w.lbl_NC_File_Name, {17, 246, 234, 20}},
        {w.lbl_NC_File_Sent_Time, {17, 268, 234, 16}},
        {w.Edit_TALVO_Folder, {44, 285, 155, 17}},
        {w.Img_Editbox_TALVO_Folder_Name, {40, 283, 187, 20}},
        {w.lbl_Jobs, {43, 360, 109, 24}},
        {w.Img_ProgressBar, {63, 99, 142, 142}},
        {w.lbl_Tools_Sliderbar_Back, {512, 32, 16, 314}},
        {w.Img_Tools_Scrrolbar, {516, 34, 8, 30}},
        {w.lbl_Tool_No_Row[8], {301, 288, 48, 29}},
        {w.lbl_Tool_Name_Row[8], {352, 290, 138, 29}},
        {w.lbl_Tool_Name_Row[0], {352, 59, 138, 29}},
        {w.lbl_Tool_No_Row[9], {301, 319, 48, 29}},
    };
    // EXPECT lets one run report every misplaced control. The class name alone can't tell two
    // labels apart, so use the printed rectangles to find the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.Control->geometry(), c.Place) << c.Control->metaObject()->className();
    // With no tool data set, the list starts at tool 0, so row 3 shows tool 3, and a tool without
    // a name shows as a dash.
    EXPECT_EQ(w.lbl_Tool_No_Row[3]->text(), QStringLiteral("3"));
    EXPECT_EQ(w.lbl_Tool_Name_Row[3]->text(), QStringLiteral("-"));
    EXPECT_EQ(w.lbl_NC_File_Sent_Time->text(), QString());
}

TEST_F(Main_Window_Test, Timers_Are_Made_Stopped_With_Their_Intervals) {
    Program& program = Start();
    const TfrmMain& w = *program.frmMain;
    const std::pair<QTimer*, int> timers[] = {{w.tmr_Get_TALVO_Info, 200},
                                              {w.tmr_Connection_Timeout, 100},
                                              {w.tmr_Messgae_Blink, 500},
                                              {w.tmr_File_Sent_Time, 1000}};
    for (const auto& [timer, interval] : timers) {
        EXPECT_FALSE(timer->isActive());
        EXPECT_EQ(timer->interval(), interval);
    }
    // The fixture starts the splash with 60 seconds, so this timer is still running here and can't
    // fire in the middle of a test.
    EXPECT_TRUE(program.frmStartup_Screen->tmrStartup_Time->isActive());
    // Read from fresh options, because Start() replaces the value in the ones it passes to the
    // program.
    EXPECT_EQ(Program_Options{}.Startup_Time_Ms, 3000) << "the real program's splash time";
}

TEST_F(Main_Window_Test, Tools_Button_Switches_Layouts_And_Saves_The_Flag) {
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    struct Layout {
        int Width, Close, Minimize, Drag, Picture;
        uint8_t Flag;
    };
    // The title strip's controls don't move by the full 268 pixels the window grows. Close goes
    // from 252 to 519, which is 267, and Minimize and the drag strip's width also change by 267,
    // so each layout needs its own numbers.
    const Layout normal{268, 252, 236, 233, 1, 0};
    const Layout tools{536, 519, 503, 500, 3, 1};
    EXPECT_EQ(w.size(), QSize(268, 435));
    // A fresh start is narrow, so the first click opens the panel. The odd number of clicks leaves
    // it open, which the picture checks after the loop depend on.
    for (const Layout& expected : {tools, normal, tools}) {
        Click(w.Img_Button_Tools);
        EXPECT_EQ(w.size(), QSize(expected.Width, 435));
        EXPECT_EQ(w.ImgMain_Window->size(), QSize(expected.Width, 435));
        EXPECT_EQ(w.Img_Close_Window->x(), expected.Close);
        EXPECT_EQ(w.Img_Minimize_Window->x(), expected.Minimize);
        EXPECT_EQ(w.lbl_Form_Titlebar_Move->width(), expected.Drag);
        EXPECT_EQ(w.Img_Button_Tools->Shown_Picture(), expected.Picture);
        // Read back from the settings file on disk, so the click must have saved the flag by the
        // time it returns, not just changed it in memory.
        EXPECT_EQ(File_Byte(84), expected.Flag);
    }
    // Open panel: the second set of pictures.
    Enter(w.Img_Button_Tools);
    // With the panel open, 3 is the picture at rest, 4 under the pointer and 5 pressed.
    EXPECT_EQ(w.Img_Button_Tools->Shown_Picture(), 4);
    Press(w.Img_Button_Tools);
    EXPECT_EQ(w.Img_Button_Tools->Shown_Picture(), 5);
    // No release was sent, so leaving must bring back the rest picture even from the pressed one.
    Leave(w.Img_Button_Tools);
    EXPECT_EQ(w.Img_Button_Tools->Shown_Picture(), 3);

    // The connecting view narrows the window without touching the flag.
    w.Set_Normal_Window_Layout();
    EXPECT_EQ(w.width(), 268);
    EXPECT_TRUE(program.Settings.Settings.Tools_Window_Open());
    // The layout is rebuilt from the saved flag, which is still set, so the window widens again
    // without a click.
    w.Update_Main_Window_Layout();
    EXPECT_EQ(w.width(), 536);
}

TEST_F(Main_Window_Test, Saved_Tools_Layout_Comes_Back_With_The_Button_On_Its_Design_Picture) {
    // Must come before Start(), so that the program finds the flag in the file when it starts.
    Write_Settings([](Settings_Structure& s) { s.Set_Tools_Window_Open(true); });
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    EXPECT_EQ(w.size(), QSize(536, 435));
    // Loading the flag widens the window but does not touch the button's picture. It stays at 0,
    // not the 3 a click would leave, until the first pointer event picks from the open set.
    EXPECT_EQ(w.Img_Button_Tools->Shown_Picture(), 0);
    Enter(w.Img_Button_Tools);
    EXPECT_EQ(w.Img_Button_Tools->Shown_Picture(), 4);
}

TEST_F(Main_Window_Test, Ring_Frames_Drawn_When_Shown_Equal_The_Whole_List_And_Are_Not_Kept) {
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    // The list drawn all at once, as the window once held it.
    const QList<QPixmap> whole = assets::Picture_List(QStringLiteral("ImageList_ProgressBar"));
    // An ASSERT, because the loops below index the list up to 100 and a shorter one would be read
    // past its end.
    ASSERT_EQ(whole.size(), 101);
    for (int percent = 0; percent <= 100; ++percent) {
        w.Show_Progress(percent);
        ASSERT_EQ(w.Img_ProgressBar->pixmap().toImage(), whole[percent].toImage()) << percent;
    }
    // The loop above ended on 100, so this starts with a repeat, then jumps back, repeats 3 and
    // jumps forward. A frame must not depend on the percent shown before it.
    for (int percent : {100, 3, 3, 64}) {
        w.Show_Progress(percent);
        EXPECT_EQ(w.Img_ProgressBar->pixmap().toImage(), whole[percent].toImage()) << percent;
    }
    // A percent shown again is not drawn again; the window keeps no frame but the one on show.
    const qint64 shown = w.Img_ProgressBar->pixmap().cacheKey();
    // Equal pixels would not reveal a redraw. The cache key changes when the label gets a newly
    // drawn pixmap, so an equal key means the old one stayed.
    w.Show_Progress(64);
    EXPECT_EQ(w.Img_ProgressBar->pixmap().cacheKey(), shown);
    // The list keeps its 101 entries, but they stay null: the frames shown above were not stored
    // in it.
    for (const QPixmap& frame : w.ImageList_ProgressBar)
        EXPECT_TRUE(frame.isNull());
}

TEST_F(Main_Window_Test, Show_Progress_Draws_Frames_0_To_100_And_Always_The_Number) {
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    EXPECT_EQ(w.ImageList_ProgressBar.size(), 101);
    // Frames told apart by colour, so the check does not depend on the artwork.
    w.ImageList_ProgressBar.clear();
    // Frames put into the list are shown in place of drawn ones. Each has one colour that gives
    // its index, for example 37 is (37, 0, 218), so a single pixel identifies it.
    for (int i = 0; i <= 100; ++i) {
        QPixmap frame(142, 142);
        frame.fill(QColor(i, 0, 255 - i));
        w.ImageList_ProgressBar.append(frame);
    }
    const auto shown = [&] { return w.Img_ProgressBar->pixmap().toImage().pixelColor(70, 70); };
    struct Case {
        int Percent;
        int Frame; // the frame that must show afterwards
        const char* Caption;
    };
    // The order matters, because a percent outside 0 to 100 changes the caption and leaves the
    // previous frame. 101 expects 100 from the row before it, and -1, 150 and 255 expect the 37
    // set just ahead of them.
    const Case cases[] = {{0, 0, "0%"},    {100, 100, "100%"}, {101, 100, "101%"}, {37, 37, "37%"},
                          {-1, 37, "-1%"}, {150, 37, "150%"},  {255, 37, "255%"}};
    for (const Case& c : cases) {
        w.Show_Progress(c.Percent);
        EXPECT_EQ(shown(), QColor(c.Frame, 0, 255 - c.Frame)) << c.Percent;
        EXPECT_EQ(w.lbl_Progress_Bar_Percentage->text(), QString::fromLatin1(c.Caption));
    }
}

TEST_F(Main_Window_Test, Drops_Are_Taken_Only_While_Switched_On) {
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    EXPECT_TRUE(w.acceptDrops());
    // A copy of the program's current picture, so only the drop switch differs between the two
    // draws.
    Window_Picture picture = program.Core.Picture();
    picture.Accept_Drops = false;
    w.Draw(picture);
    EXPECT_FALSE(w.acceptDrops());
    picture.Accept_Drops = true;
    w.Draw(picture);
    EXPECT_TRUE(w.acceptDrops());
}

TEST_F(Main_Window_Test, A_File_Dropped_On_Any_Control_Follows_The_Window_Rules_And_Leaves_The_Folder) {
    Write_Settings([](Settings_Structure& s) { s.Set_Folder_Name("JOBS"); });
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    // childAt() finds visible children only, so the window must be shown before a drag can be
    // aimed at a control.
    w.show();
    const QByteArray saved = File_Bytes();
    const QPoint folder_box = w.Edit_TALVO_Folder->geometry().center();
    // The folder box lies on top of its background image. This makes sure the drags below really
    // enter the line edit, which by default would insert the path that comes along as plain text.
    ASSERT_EQ(w.childAt(folder_box), w.Edit_TALVO_Folder);

    const QString nc = Folder.filePath(QStringLiteral("bracket.nc"));
    // Opening for writing creates an empty file, and the temporary closes it at the end of the
    // statement. Both files are empty, so only their names can tell a job from a picture.
    QFile(nc).open(QIODevice::WriteOnly);
    const QString picture = Folder.filePath(QStringLiteral("photo.png"));
    QFile(picture).open(QIODevice::WriteOnly);
    struct Case {
        QString Path;
        // In the window's coordinates; Drag_And_Drop() finds the control there and maps the point
        // into it.
        QPoint At;
        bool Accepting;
        QString Shown;
    };
    const Case cases[] = {
        {nc, folder_box, true, QStringLiteral("bracket.nc")},
        {picture, folder_box, true, QStringLiteral("Not a gcode file")},
        {nc, w.Img_Drop_NC_File->geometry().center(), true, QStringLiteral("bracket.nc")},
        {nc, w.lbl_Machine_Name->geometry().center(), true, QStringLiteral("bracket.nc")},
        {nc, folder_box, false, QString()}, // machining or fetching tools: refused
    };
    for (const Case& c : cases) {
        Window_Picture accepting = program.Core.Picture();
        accepting.Accept_Drops = c.Accepting;
        w.Draw(accepting);
        // Cleared after the draw, so an expected name can only come from this row's drop and not
        // from an earlier one. For the refused row, empty means that nothing was written.
        w.lbl_NC_File_Name->setText(QString());
        QMimeData data;
        File_Manager_Drag_Data(data, c.Path);
        // The photo still counts as taken: the window accepts the drop and then shows its message
        // in place of the name.
        EXPECT_EQ(Drag_And_Drop(&w, c.At, data), c.Accepting) << c.Path.toStdString();
        EXPECT_EQ(w.lbl_NC_File_Name->text(), c.Shown) << c.Path.toStdString();
        EXPECT_EQ(w.Edit_TALVO_Folder->text(), QStringLiteral("JOBS"));
        EXPECT_EQ(program.Settings.Settings.Folder_Name(), "JOBS");
        EXPECT_EQ(File_Bytes(), saved);
    }
}

TEST_F(Main_Window_Test, Each_Caption_Look_Has_Its_Font_Size_And_Colour) {
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    // Taken before any look is drawn, since the last two cases expect this size to survive.
    const int own_size = w.lbl_NC_File_Name->font().pointSize();
    struct Case {
        Caption_Look Look;
        QLabel* Label;
        int Point_Size;
        QRgb Rgb;
    };
    const Case cases[] = {
        {Caption_Look::Busy, w.lbl_Machine_Status, 12, 0x64E168},
        {Caption_Look::Running, w.lbl_Machine_Status, 18, 0x64E168},
        {Caption_Look::Stopped, w.lbl_Machine_Status, 12, 0xDBC2C2},
        {Caption_Look::Alarm, w.lbl_Machine_Status, 11, 0xF43D42},
        {Caption_Look::Tool_Change, w.lbl_Machine_Status, 16, 0xF43D42},
        // The file name keeps its own size.
        {Caption_Look::File_Name, w.lbl_NC_File_Name, own_size, 0x65E2FC},
        {Caption_Look::Warning, w.lbl_NC_File_Name, own_size, 0xF43D42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Look));
        // Each case starts from a fresh picture, and the label chooses which of its two captions
        // gets the look. Both choices are members of the same type, so the assignment reaches the
        // picture itself.
        Window_Picture picture = program.Core.Picture();
        (c.Label == w.lbl_Machine_Status ? picture.Machine_State : picture.File_Name).Look = c.Look;
        w.Draw(picture);
        EXPECT_EQ(c.Label->font().pointSize(), c.Point_Size);
        // rgb() includes the alpha byte, so 0xFF64E168 is masked to 0x64E168 before comparing.
        EXPECT_EQ(c.Label->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF, c.Rgb);
    }
}

TEST_F(Main_Window_Test, Blink_Toggles_The_Machine_State_Also_While_Hidden) {
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    ASSERT_FALSE(w.isVisible());
    // isVisible() is false for any child of a hidden window, so only isHidden() shows the label's
    // own state here.
    const bool before = w.lbl_Machine_Status->isHidden();
    w.tmr_Messgae_BlinkTimer();
    EXPECT_NE(w.lbl_Machine_Status->isHidden(), before);
    w.tmr_Messgae_BlinkTimer();
    EXPECT_EQ(w.lbl_Machine_Status->isHidden(), before);
}

TEST_F(Main_Window_Test, Tool_Slider_Places_Thumb_And_First_Row) {
    Program& program = Start();
    TfrmMain& w = *program.frmMain;
    // Each name carries its tool number, so a row's text tells which tool it shows.
    for (int tool = 0; tool < Tools_Data_Table::Size; ++tool)
        program.Tools_Data.Set_Tool_Name(tool, "T" + std::to_string(tool));
    struct Case {
        int Tools, Y, Thumb_Top, First;
    };
    // Y counts from the track's top, 32 in the window. The thumb centres on the pointer: for 100
    // tools, 32 + 157 - 15 is 174. It stays between 34 and a bottom edge of 345. Ten rows show, so
    // the first is at most 22 or 90. In between, it follows the thumb's share of its travel: 140
    // of 281 pixels times 90 is 44.8, so 45.
    const Case cases[] = {{32, 157, 139, 11}, {100, 157, 174, 45}, {32, 0, 34, 0},      {100, -50, 34, 0},
                          {32, 313, 245, 22}, {100, 313, 315, 90}, {100, 5000, 315, 90}};
    for (const Case& c : cases) {
        w.Tool_List_Count = c.Tools;
        // Called after the count changes and before the press, because the thumb's size depends on
        // the count: its lowest top is 245 for 32 tools and 315 for 100.
        w.Set_Tool_Slider_Image();
        Press(w.lbl_Tools_Sliderbar_Back, Qt::RightButton, {8, c.Y});
        Release(w.lbl_Tools_Sliderbar_Back, Qt::RightButton, {8, c.Y});
        EXPECT_EQ(w.Img_Tools_Scrrolbar->y(), c.Thumb_Top) << c.Tools << " tools, y " << c.Y;
        EXPECT_EQ(w.lbl_Tool_No_Row[0]->text(), QString::number(c.First));
        EXPECT_EQ(w.lbl_Tool_Name_Row[9]->text(), QStringLiteral("T%1").arg(c.First + 9));
    }
    // Moves without a button held change nothing.
    Mouse(w.lbl_Tools_Sliderbar_Back, QEvent::MouseMove, {8, 0}, Qt::NoButton, Qt::NoButton);
    // Still the last case's place. A drag to y 0 would have moved the thumb to 34.
    EXPECT_EQ(w.Img_Tools_Scrrolbar->y(), 315);
}

TEST_F(Main_Window_Test, Every_Label_Shows_Plain_Text) {
    Program& program = Start();
    Window_Picture picture = program.Core.Picture();
    // Markup in a name that reaches a label. With Qt's default automatic format it would show as
    // bold text instead of as typed.
    picture.Machine_Name.Text = QStringLiteral("<b>Mill</b>");
    program.frmMain->Draw(picture);
    // findChildren() searches all levels below each window, so a label added later is checked too
    // and must be set to plain text.
    for (QWidget* window :
         std::initializer_list<QWidget*>{program.frmStartup_Screen.get(), program.frmConnect.get(),
                                         program.frmMain.get(), program.frmMessage.get()})
        for (const QLabel* label : window->findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

} // namespace
} // namespace talvo::test

namespace talvo::test {
namespace {

TEST(Folder_Box, Focus_By_Tab_Leaves_The_Text_Unselected) {
    Keep_Selection_Line_Edit box;
    box.setText(QStringLiteral("jobs"));
    // Sent straight to the boxes, so neither has to be shown or really hold the focus. The Tab
    // reason matters, as it is what makes a line edit select its text.
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&box, &focus);
    EXPECT_FALSE(box.hasSelectedText());
    // A plain QLineEdit selects everything here, which is what the box must not do.
    QLineEdit plain;
    plain.setText(QStringLiteral("jobs"));
    QApplication::sendEvent(&plain, &focus);
    EXPECT_TRUE(plain.hasSelectedText());
}

} // namespace
} // namespace talvo::test
