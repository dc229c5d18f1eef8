// The main window as its controller's view: the controls the monitoring logic draws into.

#include <QLineEdit>

#include "ui/Main.h"

#include "assets/Artwork.h"

namespace talvo {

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

void TfrmMain::Show_Progress(int percent) {
    if (percent >= 0 && percent <= 100 && percent < ImageList_ProgressBar.size()) {
        QPixmap frame = ImageList_ProgressBar[percent];
        if (frame.isNull()) {
            // Drawn for the screen when first shown, and only the frame on show is kept: all 101 up
            // front took a fifth of the start-up and 8 MB at 100 %, 32 MB at 200 %.
            if (Ring_Frame_Percent != percent) {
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

void TfrmMain::Set_Accept_Drops(bool accept) {
    setAcceptDrops(accept);
}

void TfrmMain::Show_Message(const QString& text) {
    Shell.Show_Message(text);
}

QWidget* TfrmMain::Control(Main_Control control) const {
    switch (control) {
    case Main_Control::lbl_Progress_Bar_Percentage:
        return lbl_Progress_Bar_Percentage;
    case Main_Control::Img_Drop_NC_File:
        return Img_Drop_NC_File;
    case Main_Control::lbl_NC_File_Name:
        return lbl_NC_File_Name;
    case Main_Control::lbl_NC_File_Sent_Time:
        return lbl_NC_File_Sent_Time;
    case Main_Control::Img_Send_File_Connect:
        return Img_Send_File_Connect;
    case Main_Control::Img_Button_Tools:
        return Img_Button_Tools;
    case Main_Control::lbl_Jobs:
        return lbl_Jobs;
    case Main_Control::Img_Button_Parts_Reset:
        return Img_Button_Parts_Reset;
    case Main_Control::lbl_TALVO_Info:
        return lbl_TALVO_Info;
    case Main_Control::lbl_Machine_Status:
        return lbl_Machine_Status;
    case Main_Control::lbl_Machine_Name:
        return lbl_Machine_Name;
    case Main_Control::Img_Get_Tools_Data:
        return Img_Get_Tools_Data;
    case Main_Control::Img_Generate_Text_File:
        return Img_Generate_Text_File;
    case Main_Control::Edit_TALVO_Folder:
        return Edit_TALVO_Folder;
    case Main_Control::Img_Editbox_TALVO_Folder_Name:
        return Img_Editbox_TALVO_Folder_Name;
    }
    return nullptr;
}

void TfrmMain::Set_Visible(Main_Control control, bool visible) {
    if (QWidget* widget = Control(control))
        widget->setVisible(visible);
}

bool TfrmMain::Is_Visible(Main_Control control) const {
    const QWidget* widget = Control(control);
    return widget != nullptr && !widget->isHidden();
}

void TfrmMain::Set_Caption(Main_Control control, const QString& text) {
    QWidget* widget = Control(control);
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* box = qobject_cast<QLineEdit*>(widget))
        box->setText(text);
}

void TfrmMain::Set_Look(Main_Control control, Caption_Look look) {
    QWidget* widget = Control(control);
    if (widget == nullptr)
        return;
    const Caption_Style style = Caption_Style_Of(look);
    if (style.Point_Size != 0) {
        QFont font = widget->font();
        font.setPointSize(style.Point_Size);
        widget->setFont(font);
    }
    if (auto* label = qobject_cast<QLabel*>(widget))
        Set_Label_Colour(label, QColor::fromRgb(static_cast<QRgb>(style.Rgb)));
}

void TfrmMain::Place_File_Name(File_Name_Place place) {
    // Two lines under "Connecting...", one in the connected view.
    const bool connecting = place == File_Name_Place::Connecting;
    lbl_NC_File_Name->setGeometry(lbl_NC_File_Name->x(), connecting ? 242 : 246, lbl_NC_File_Name->width(),
                                  connecting ? 30 : 20);
}

void TfrmMain::Set_Tool_Slider_Image(int tool_count) {
    Tool_List_Count = tool_count;
    Set_Tool_Slider_Image();
}

void TfrmMain::Show_Tool_List(int y) {
    const Tool_Slider_Geometry geometry{lbl_Tools_Sliderbar_Back->y(), lbl_Tools_Sliderbar_Back->height(),
                                        Img_Tools_Scrrolbar->height()};
    const Tool_List_Place place = Tool_List_Place_For(y, Tool_List_Count, geometry);
    Img_Tools_Scrrolbar->move(Img_Tools_Scrrolbar->x(), place.Thumb_Top);
    const auto rows = Tool_List_Rows_From(place.First, Shell.Core.Tools_Data);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        lbl_Tool_No_Row[k]->setText(rows[k].Number);
        lbl_Tool_Name_Row[k]->setText(rows[k].Name);
    }
}

} // namespace talvo
