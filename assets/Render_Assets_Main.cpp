// Writes every picture and every frame of every image list as PNG into a folder, plus a contact
// sheet of them all and mock-ups of the windows, so the artwork can be looked at without running the program:
//   QT_QPA_PLATFORM=offscreen talvo-render-assets <folder>

#include "assets/Artwork.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstdio>

namespace {

// One cell of a contact sheet, with the caption drawn above the picture. main collects these while
// it writes the files and later derives the enlarged list from them.
struct Sheet_Item {
    QString Caption;
    QPixmap Pixmap;
};

// Items flow left to right in rows; the ring shows every tenth frame to keep the sheet small.
QImage Contact_Sheet(const QList<Sheet_Item>& items) {
    constexpr int Sheet_Width = 1200;
    constexpr int Gap = 12;
    constexpr int Caption_Height = 14;
    QList<QRect> places;
    int x = Gap;
    int y = Gap;
    int row_height = 0;
    for (const Sheet_Item& item : items) {
        // A cell is at least 60 pixels wide, so a 13-pixel button still leaves its caption some
        // room.
        const int w = std::max(item.Pixmap.width(), 60);
        const int h = item.Pixmap.height() + Caption_Height;
        // The row breaks when the cell and its right margin would pass the sheet's edge: at x =
        // 1100 a 100-pixel cell needs 1212 and moves down. The x > Gap test keeps a cell that is
        // wider than the sheet from leaving an empty row above itself.
        if (x + w + Gap > Sheet_Width && x > Gap) {
            x = Gap;
            y += row_height + Gap;
            row_height = 0;
        }
        places << QRect(x, y, w, h);
        x += w + Gap;
        row_height = std::max(row_height, h);
    }
    // The places are worked out first because the image needs its final height before it can be
    // painted on. y is the top of the last row, so that row's height and a margin are added; with
    // no items the height is 12 + 0 + 12 = 24.
    QImage sheet(Sheet_Width, y + row_height + Gap, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x60, 0x66, 0x6A));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QRect& place = places[i];
        // The text box is 400 wide whatever the cell's width, so a long caption over a narrow
        // picture runs on to the right instead of being cut at the cell.
        painter.drawText(QRect(place.x(), place.y(), 400, Caption_Height), Qt::AlignLeft | Qt::AlignTop,
                         items[i].Caption);
        painter.drawPixmap(place.x(), place.y() + Caption_Height, items[i].Pixmap);
    }
    painter.end();
    return sheet;
}

// Mock-ups of the windows: the backgrounds with the pictures placed where the windows put them and the
// labels as outlined boxes with sample text, to check that the artwork leaves room for every control.
struct Mock_Control {
    QString Picture; // "list#index", a picture name, or empty for a label
    // A picture uses only the top left corner and is drawn at its own size; a label uses the whole
    // rectangle, for its outline and to centre its text.
    QRect Place;
    QString Text;
    // The top byte is the alpha and is honoured when the label is drawn, so a colour without the
    // leading FF would come out transparent.
    QRgb Colour = 0xFFDBC2C2;
    int Pixel_Size = 11;
};

// Splits "ImageList_ProgressBar#42" into the list name and frame 42; a name without # is looked up
// as a single picture. An index that is not a number reads as 0 and so shows the first frame.
QPixmap Mock_Picture(const QString& name) {
    const qsizetype hash = name.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return talvo::assets::Picture(name);
    return talvo::assets::Picture_List_Frame(name.left(hash), name.mid(hash + 1).toInt());
}

// The image takes the size of its background, so the places of the controls are pixels from the
// background's top left corner. Controls are painted in list order, later ones over earlier ones.
// A null background gives a null image, which main reports when saving it fails.
QImage Mock_Up(const QString& background, const QList<Mock_Control>& controls) {
    const QPixmap face = Mock_Picture(background);
    QImage image(face.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, face);
    for (const Mock_Control& control : controls) {
        if (!control.Picture.isEmpty()) {
            painter.drawPixmap(control.Place.topLeft(), Mock_Picture(control.Picture));
            continue;
        }
        painter.setPen(QColor(255, 0, 255, 90));
        painter.setBrush(Qt::NoBrush);
        // An outline drawn with a one-pixel pen covers one pixel more than the rectangle in each
        // direction, so a 70 by 14 label is drawn as 69 by 13 to fill exactly its own place.
        painter.drawRect(control.Place.adjusted(0, 0, -1, -1));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(control.Pixel_Size);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(control.Colour));
        painter.drawText(control.Place, Qt::AlignCenter, control.Text);
    }
    painter.end();
    return image;
}

// Builds the control lists on top of each other: title goes into the monitor and connect lists,
// and monitor into both the normal and the tools window. Moving a control in a shared list
// therefore moves it in each window built from it.
QList<std::pair<QString, QImage>> Mock_Ups() {
    const QRgb cyan = 0xFF65E2FC;
    const QList<Mock_Control> title = {
        {"Img_Titlebar_Icon", {3, 2, 15, 15}, {}},
        {{}, {21, 3, 70, 14}, "TALVO Link"},
    };
    QList<Mock_Control> monitor = title;
    // The frame number of the progress ring and the "42%" label are separate values and have to be
    // changed together.
    monitor << Mock_Control{{}, {17, 22, 234, 20}, "MY Mill", 0xFFDBC2C2, 15}
            << Mock_Control{{}, {17, 42, 234, 28}, "Machine Stopped", 0xFFDBC2C2, 16}
            << Mock_Control{"ImageList_Disconnect_Button#0", {41, 72, 187, 20}, {}}
            << Mock_Control{"ImageList_ProgressBar#42", {63, 99, 142, 142}, {}}
            << Mock_Control{{}, {63, 150, 142, 40}, "42%", cyan, 26}
            << Mock_Control{"Img_Drop_NC_File", {115, 193, 39, 40}, {}}
            << Mock_Control{{}, {17, 246, 234, 20}, "bracket_left.nc", cyan, 13}
            << Mock_Control{{}, {17, 268, 234, 16}, "Job Time: 0:12:31"}
            << Mock_Control{"Img_Editbox_TALVO_Folder_Name", {40, 283, 187, 20}, {}}
            << Mock_Control{{}, {44, 285, 155, 17}, "JOBS", 0xFFCBB5B6}
            << Mock_Control{"ImageList_Send_File_Button#0", {41, 309, 187, 20}, {}}
            << Mock_Control{"ImageList_Reset_Button#0", {155, 364, 73, 18}, {}}
            << Mock_Control{{}, {43, 360, 109, 24}, "Jobs: 12", 0xFFDBC2C2, 13}
            << Mock_Control{{}, {17, 388, 234, 44}, "S/N: 10234\nK5 Mill\nCore 3.12"};
    QList<Mock_Control> normal = monitor;
    normal << Mock_Control{"ImageList_Tools_Button#0", {41, 337, 187, 20}, {}}
           << Mock_Control{"ImageList_Minimize_Button#0", {236, 3, 13, 13}, {}}
           << Mock_Control{"ImageList_Close_Button#0", {252, 3, 13, 13}, {}};
    // Minimize and close sit 267 pixels further right than in the normal window (236 becomes 503,
    // 252 becomes 519), and the tools button shows frame 3 instead of 0.
    QList<Mock_Control> tools = monitor;
    tools << Mock_Control{"ImageList_Tools_Button#3", {41, 337, 187, 20}, {}}
          << Mock_Control{"ImageList_Minimize_Button#0", {503, 3, 13, 13}, {}}
          << Mock_Control{"ImageList_Close_Button#0", {519, 3, 13, 13}, {}}
          << Mock_Control{"ImageList_Get_Tools_Button#0", {277, 360, 226, 27}, {}}
          << Mock_Control{"ImageList_Generate_Text_File_Button#0", {277, 398, 226, 27}, {}}
          << Mock_Control{"ImageList_Tools_Sliderbar_100_Tools#0", {516, 120, 8, 30}, {}};
    // The rows are 28 to 30 pixels apart, so their tops are listed, not calculated.
    const int name_tops[] = {59, 87, 116, 145, 174, 203, 232, 260, 290, 319};
    for (int row = 0; row < 10; ++row) {
        // The numbers run from 10 to 19. In row 8 the number sits two pixels above its name, at
        // 288 against 290. Rows 0, 3, 6 and 9 show "-", the others a sample name.
        tools << Mock_Control{{},
                              {301, name_tops[row] - (row == 8 ? 2 : 0), 48, 29},
                              QString::number(row + 10),
                              cyan,
                              13}
              << Mock_Control{
                     {}, {352, name_tops[row], 138, 29}, row % 3 ? "6mm FLAT END" : "-", 0xFFDBC2C2, 13};
    }
    QList<Mock_Control> connect = title;
    connect << Mock_Control{"ImageList_Minimize_Button#0", {236, 3, 13, 13}, {}}
            << Mock_Control{"ImageList_Close_Button#0", {252, 3, 13, 13}, {}}
            << Mock_Control{"ImageList_Tickbox#1", {41, 171, 14, 14}, {}}
            << Mock_Control{{}, {60, 171, 168, 14}, "Connected to My TALVO network"}
            << Mock_Control{"Img_IP_Addr_Boxes", {55, 194, 159, 20}, {}}
            << Mock_Control{"ImageList_Connect_Button#0", {41, 224, 187, 20}, {}};
    // The four address fields start at 56, 98, 140 and 182.
    for (int i = 0; i < 4; ++i)
        connect << Mock_Control{{}, {56 + 42 * i, 196, 31, 17}, QStringLiteral("192"), 0xFFCBB5B6};
    connect
        << Mock_Control{{}, {48, 298, 180, 17}, "MY Mill", 0xFFCBB5B6}
        << Mock_Control{{},
                        {0, 320, 267, 22},
                        "Give a name of your machine for your reference.\nExample: My Mill - Main Workshop",
                        0xFFDBC2C2,
                        9}
        << Mock_Control{{}, {62, 367, 125, 14}, "TALVO Documentation", cyan}
        << Mock_Control{{}, {154, 405, 110, 28}, "TALVO Link v2.0\nBuild: 28-01-2021"};
    const QList<Mock_Control> splash = {
        {{}, {310, 61, 122, 30}, "TALVO Link v2.0\nBuild: 28-01-2021", 0xFFDBC2C2, 12}};
    const QList<Mock_Control> message = {
        {{}, {11, 40, 280, 58}, "No USB Flash drive connected\nto TALVO", cyan, 15},
        {"ImageList_OK_Button#0", {115, 112, 73, 18}, {}}};
    return {{"mock_splash.png", Mock_Up("imgStartup", splash)},
            {"mock_connect.png", Mock_Up("frmConnect.ImgMain_Window", connect)},
            {"mock_main_normal.png", Mock_Up("ImageList_Normal_Window#0", normal)},
            {"mock_main_tools.png", Mock_Up("ImageList_Tools_Window#0", tools)},
            {"mock_message.png", Mock_Up("Img_Message_Window", message)}};
}

} // namespace

// Returns 2 for a wrong argument count, 1 if the folder or a file could not be written, otherwise
// 0. Once the folder exists, a failure is printed and remembered in ok but does not end the run,
// so the remaining files are still attempted.
int main(int argc, char** argv) {
    // Pixmaps and fonts need the application object, so it comes before any artwork is loaded. It
    // also removes the options Qt knows from argv, which is why the arguments are counted
    // afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvo-render-assets <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Creates missing parent folders too, and succeeds if the folder is already there.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    QList<Sheet_Item> sheet;
    auto write = [&](const QString& file, const QPixmap& pixmap) {
        if (pixmap.isNull() || !pixmap.save(folder.filePath(file))) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(file));
            ok = false;
        }
    };
    // A picture that failed still goes on the sheet; a null one shows as a caption with nothing
    // below it.
    for (const QString& name : talvo::assets::Picture_Names()) {
        const QPixmap pixmap = talvo::assets::Picture(name);
        write(name + QStringLiteral(".png"), pixmap);
        sheet << Sheet_Item{name, pixmap};
    }
    for (const QString& name : talvo::assets::Picture_List_Names()) {
        const QList<QPixmap> frames = talvo::assets::Picture_List(name);
        // Without this test an empty list would go unnoticed, since the loop below would have
        // nothing to write.
        if (frames.isEmpty()) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(name));
            ok = false;
        }
        // The step thins out only the sheet; each frame is still written as a file. A list of 101
        // frames puts 0, 10, 20 up to 100 on the sheet, a list of 20 shows them all.
        const qsizetype step = frames.size() > 20 ? 10 : 1;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            write(QStringLiteral("%1_%2.png").arg(name).arg(i), frames[i]);
            if (i % step == 0)
                sheet << Sheet_Item{QStringLiteral("%1 [%2]").arg(name).arg(i), frames[i]};
        }
    }
    for (const auto& [file, image] : Mock_Ups())
        if (!image.save(folder.filePath(file))) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(file));
            ok = false;
        }
    // The small pictures again, three times as large and unsmoothed, to judge them pixel by pixel.
    QList<Sheet_Item> zoomed;
    // Taken from the sheet's items, so long lists stay thinned here as well. The largest picture
    // let through, 240 by 40, becomes 720 by 120 and still fits the sheet's 1200 pixels.
    for (const Sheet_Item& item : sheet)
        if (item.Pixmap.height() <= 40 && item.Pixmap.width() <= 240)
            zoomed << Sheet_Item{item.Caption, item.Pixmap.scaled(item.Pixmap.size() * 3)};
    if (!Contact_Sheet(sheet).save(folder.filePath(QStringLiteral("contact_sheet.png"))) ||
        !Contact_Sheet(zoomed).save(folder.filePath(QStringLiteral("contact_sheet_zoomed.png")))) {
        std::fprintf(stderr, "failed: contact sheets\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
