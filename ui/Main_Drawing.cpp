// The main window drawing its controller's picture.

#include <utility>

#include <QLineEdit>

#include "ui/Main.h"

#include "assets/Artwork.h"

namespace talvo {

// The switch has no default, so compilers can warn when a new look gets no case; such a look would
// fall through to the neutral colour at the caption's own size.
Caption_Style Caption_Style_Of(Caption_Look look) {
    switch (look) {
    case Caption_Look::Busy:
        return {12, colour::Working};
    case Caption_Look::Running:
        return {18, colour::Working};
    case Caption_Look::Stopped:
        return {12, colour::Neutral};
    case Caption_Look::Alarm:
        return {11, colour::Alarm};
    case Caption_Look::Tool_Change:
        return {16, colour::Alarm};
    case Caption_Look::File_Name:
        return {0, colour::File_Name};
    case Caption_Look::Warning:
        return {0, colour::Alarm};
    }
    return {0, colour::Neutral};
}

// The ring and the caption follow different rules: 120 leaves the ring as it was, yet the caption
// reads "120%". The size test also covers a list shorter than 101 frames.
void TfrmMain::Show_Progress(int percent) {
    if (percent >= 0 && percent <= 100 && percent < ImageList_ProgressBar.size()) {
        QPixmap frame = ImageList_ProgressBar[percent];
        if (frame.isNull()) {
            // Drawn for the screen when first shown, and only the frame on show is kept: all 101 up
            // front took a fifth of the start-up and 8 MB at 100 %, 32 MB at 200 %.
            if (Ring_Frame_Percent != percent) {
                // Going from 41 to 42 draws frame 42 in place of 41, while a second 42 reuses it.
                // The starting value -1 matches no percent, so the first call draws.
                Ring_Frame = assets::Picture_List_Frame(QStringLiteral("ImageList_ProgressBar"), percent);
                Ring_Frame_Percent = percent;
            }
            frame = Ring_Frame;
        }
        Img_ProgressBar->setPixmap(frame);
        Img_ProgressBar->Set_Percent(percent);
    }
    lbl_Progress_Bar_Percentage->setText(QString::number(percent) + QLatin1Char('%'));
}

// In the picture's optional fields an unset value means "leave as it is". It is still stored in
// Drawn, so Narrow, then unset, then Narrow again applies the layout a second time.
void TfrmMain::Draw(const Window_Picture& picture) {
    const Window_Picture before = std::exchange(Drawn, picture);
    // Texts and visibility are compared with the controls themselves; drops, looks, the ring, the
    // slider and the layout are drawn when the picture changes them.
    Draw_Caption(lbl_Machine_Name, picture.Machine_Name, before.Machine_Name);
    Draw_Caption(lbl_Machine_Status, picture.Machine_State, before.Machine_State);
    if (picture.File_Name_At && picture.File_Name_At != before.File_Name_At)
        Place_File_Name(*picture.File_Name_At);
    Draw_Caption(lbl_NC_File_Name, picture.File_Name, before.File_Name);
    Draw_Caption(lbl_NC_File_Sent_Time, picture.File_Time, before.File_Time);
    Draw_Caption(lbl_Jobs, picture.Jobs, before.Jobs);
    Draw_Caption(lbl_TALVO_Info, picture.Identity, before.Identity);
    const std::pair<QWidget*, bool Window_Picture::*> shown[] = {
        {lbl_Progress_Bar_Percentage, &Window_Picture::Progress_Shown},
        {Img_Drop_NC_File, &Window_Picture::Drop_Shown},
        {Img_Send_File_Connect, &Window_Picture::Send_Shown},
        {Img_Button_Tools, &Window_Picture::Tools_Button_Shown},
        {Img_Button_Parts_Reset, &Window_Picture::Reset_Shown},
        {Img_Get_Tools_Data, &Window_Picture::Get_Tools_Shown},
        {Img_Generate_Text_File, &Window_Picture::Tool_Report_Shown},
        {Edit_TALVO_Folder, &Window_Picture::Folder_Shown},
        {Img_Editbox_TALVO_Folder_Name, &Window_Picture::Folder_Shown},
    };
    // Equal values mean a mismatch: hidden but wanted, or shown but not wanted. isHidden() is used
    // because isVisible() is false for every child while the window itself is hidden.
    for (const auto& [widget, flag] : shown)
        if (widget->isHidden() == picture.*flag)
            widget->setVisible(picture.*flag);
    if (picture.Progress && picture.Progress != before.Progress)
        Show_Progress(*picture.Progress);
    if (picture.Accept_Drops != before.Accept_Drops)
        setAcceptDrops(picture.Accept_Drops);
    if (picture.Slider_Tools && picture.Slider_Tools != before.Slider_Tools) {
        // The count is stored first, since Set_Tool_Slider_Image reads it. The rows and the
        // thumb's position stay until the next Show_Tool_List.
        Tool_List_Count = *picture.Slider_Tools;
        Set_Tool_Slider_Image();
    }
    if (picture.Layout && picture.Layout != before.Layout) {
        // Narrow overrides the user's setting without changing it; any other layout follows
        // Tools_Window_Open.
        if (*picture.Layout == Window_Layout::Narrow)
            Set_Normal_Window_Layout();
        else
            Update_Main_Window_Layout();
    }
}

// An unset text or look leaves that part alone, but Shown has no unset state and is enforced on
// each call.
void TfrmMain::Draw_Caption(QLabel* label, const Shown_Caption& now, const Shown_Caption& before) {
    // Text and visibility are compared with the label itself, so the window shows the picture
    // whatever else wrote to it; a look is drawn when it changes.
    if (now.Text && label->text() != *now.Text)
        label->setText(*now.Text);
    if (now.Look && now.Look != before.Look)
        Apply_Look(label, *now.Look);
    if (label->isHidden() == now.Shown)
        label->setVisible(now.Shown);
}

// A size of 0 keeps the current font. The colour is set only on a QLabel; another widget gets just
// the font size.
void TfrmMain::Apply_Look(QWidget* caption, Caption_Look look) {
    const Caption_Style style = Caption_Style_Of(look);
    if (style.Point_Size != 0) {
        QFont font = caption->font();
        font.setPointSize(style.Point_Size);
        caption->setFont(font);
    }
    if (auto* label = qobject_cast<QLabel*>(caption))
        Set_Label_Colour(label, QColor::fromRgb(static_cast<QRgb>(style.Rgb)));
}

void TfrmMain::Place_File_Name(File_Name_Place place) {
    // Two lines under "Connecting...", one in the connected view.
    const bool connecting = place == File_Name_Place::Connecting;
    // Connecting spans 242 to 272, the connected view 246 to 266; left edge and width stay.
    lbl_NC_File_Name->setGeometry(lbl_NC_File_Name->x(), connecting ? 242 : 246, lbl_NC_File_Name->width(),
                                  connecting ? 30 : 20);
}

// Mouse, keys and newly read tools all end here. One calculation gives both the thumb's top and
// the first tool, so they cannot disagree.
void TfrmMain::Show_Tool_List(int y) {
    const Tool_Slider_Geometry geometry{lbl_Tools_Sliderbar_Back->y(), lbl_Tools_Sliderbar_Back->height(),
                                        Img_Tools_Scrrolbar->height()};
    const Tool_List_Place place = Tool_List_Place_For(y, Tool_List_Count, geometry);
    Img_Tools_Scrrolbar->move(Img_Tools_Scrrolbar->x(), place.Thumb_Top);
    const auto rows = Tool_List_Rows_From(place.First, Shell.Core.Tools());
    // The labels are indexed by the row count returned, so that must not exceed Tool_Rows.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        lbl_Tool_No_Row[k]->setText(rows[k].Number);
        lbl_Tool_Name_Row[k]->setText(rows[k].Name);
    }
}

} // namespace talvo
