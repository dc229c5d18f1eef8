/*
 * Holds the table that ties each artwork name to its kind, logical size and SVG layers, and looks
 * names up in it. The table is built on first use and then shared by all callers. No source is
 * opened here: a wrong path shows only when the frame is rendered.
 */
#include "assets/Artwork_Catalogue.h"

namespace talvo::assets {

namespace {

// "buttons/connect_" and 3 give "buttons/connect_0.svg", "buttons/connect_1.svg", "buttons/connect_2.svg".
QStringList Numbered(const QString& stem, int count) {
    // File numbers start at 0 and equal the frame's index in the list. The count must not exceed
    // the files present, because one unreadable frame makes Render_List return no frames at all.
    QStringList frames;
    for (int i = 0; i < count; ++i)
        frames << QStringLiteral("%1%2.svg").arg(stem).arg(i);
    return frames;
}

QList<Artwork_Entry_Structure> Build_Catalogue() {
    using K = Artwork_Kind;
    // Layers are painted left to right, so the window frame comes first and the panels cover it.
    // Each is drawn at its own default size from the top-left corner, not stretched to the entry's
    // size, so a panel's offset has to be within its SVG.
    const QString narrow_window = QStringLiteral("windows/frame_narrow.svg+windows/monitor_panel.svg");
    const QString wide_window =
        QStringLiteral("windows/frame_wide.svg+windows/monitor_panel.svg+windows/tool_panel.svg");
    const QString connect_window = QStringLiteral("windows/frame_narrow.svg+windows/connect_panel.svg");
    // The kind decides which call serves a name: Picture() refuses lists, and Picture_List()
    // refuses pictures, so a list of one frame is still a list. Sizes are logical; at ratio 1.5
    // the 439 x 95 splash becomes 659 x 143 pixels. The ring has no frames here because they are
    // computed, from Progress_Ring_Size rather than from this size.
    return {
        // Splash
        {"imgStartup", K::Picture, {439, 95}, {"pictures/startup.svg"}},
        // Title strip of the main and the connection window
        {"Img_Titlebar_Icon", K::Picture, {15, 15}, {"pictures/titlebar_icon.svg"}},
        {"ImageList_Minimize_Button", K::List, {13, 13}, Numbered("buttons/minimize_", 5)},
        {"ImageList_Close_Button", K::List, {13, 13}, Numbered("buttons/close_", 4)},
        // Connection window. Its background control shares the main window's name ImgMain_Window;
        // the main window's background comes from its two layout lists instead.
        {"ImgMain_Window", K::Picture, {268, 435}, {connect_window}},
        {"frmConnect.ImgMain_Window", K::Picture, {268, 435}, {connect_window}},
        {"Img_IP_Addr_Boxes", K::Picture, {159, 20}, {"pictures/ip_addr_boxes.svg"}},
        {"ImageList_Tickbox", K::List, {14, 14}, Numbered("pictures/tickbox_", 2)},
        {"ImageList_Connect_Button", K::List, {187, 20}, Numbered("buttons/connect_", 3)},
        // Main window, monitoring panel
        {"ImageList_Normal_Window", K::List, {268, 435}, {narrow_window}},
        {"ImageList_Tools_Window", K::List, {536, 435}, {wide_window}},
        {"ImageList_Disconnect_Button", K::List, {187, 20}, Numbered("buttons/disconnect_", 2)},
        {"ImageList_ProgressBar", K::Progress_Ring, {142, 142}, {}},
        {"Img_Drop_NC_File", K::Picture, {39, 40}, {"pictures/drop_nc_file.svg"}},
        {"Img_Editbox_TALVO_Folder_Name", K::Picture, {187, 20}, {"pictures/editbox_folder.svg"}},
        {"ImageList_Send_File_Button", K::List, {187, 20}, Numbered("buttons/send_file_", 3)},
        {"ImageList_Tools_Button", K::List, {187, 20}, Numbered("buttons/tools_", 6)},
        {"ImageList_Reset_Button", K::List, {73, 18}, Numbered("buttons/reset_", 3)},
        // Main window, tool panel
        {"ImageList_Get_Tools_Button", K::List, {226, 27}, Numbered("buttons/get_tools_data_", 3)},
        {"ImageList_Generate_Text_File_Button",
         K::List,
         {226, 27},
         Numbered("buttons/generate_text_file_", 3)},
        {"ImageList_Tools_Sliderbar_32_Tools", K::List, {8, 100}, {"pictures/slider_thumb_100.svg"}},
        {"ImageList_Tools_Sliderbar_100_Tools", K::List, {8, 30}, {"pictures/slider_thumb_30.svg"}},
        // Message popup
        {"Img_Message_Window", K::Picture, {303, 143}, {"pictures/message_window.svg"}},
        {"ImageList_OK_Button", K::List, {73, 18}, Numbered("buttons/ok_", 3)},
    };
}

} // namespace

const QList<Artwork_Entry_Structure>& Artwork_Catalogue() {
    static const QList<Artwork_Entry_Structure> catalogue = Build_Catalogue();
    return catalogue;
}

// Compares whole names, case included, and the first match wins, so a duplicate further down would
// never be found. The pointer stays valid because the table is static and const.
const Artwork_Entry_Structure* Find_Artwork(const QString& name) {
    for (const Artwork_Entry_Structure& entry : Artwork_Catalogue())
        if (entry.Name == name)
            return &entry;
    return nullptr;
}

} // namespace talvo::assets
