// Pictures on high-density screens: rendered from their sources at the screen's device pixel
// ratio, while windows and controls keep their logical sizes and places. The ratio of a screen is
// fixed when the application starts, so the checks run in a child copy of this test program on the
// offscreen platform with QT_SCALE_FACTOR set.

#include <cmath>

#include <QCoreApplication>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>

#include "Ui_Fixture.h"
#include "assets/Artwork.h"
#include "assets/Artwork_Catalogue.h"

namespace talvo::test {
namespace {

using High_Dpi_Test = Ui_Fixture;

// Checks that artwork is drawn at the screen's pixel ratio while logical sizes stay put. The one
// test that works in a normal session starts this same executable again for each of three scale
// factors and passes the factor on in an environment variable. The two Scaled_ tests skip
// themselves unless that variable is set, and read the expected ratio from it. The parent then
// judges the child by its exit code and its printed summary. Two helpers render a source picture
// independently and measure how far two images differ.
constexpr const char* High_Dpi_Child_Marker = "TALVO_HIGH_DPI_CHILD";

// The first layer of a picture's source rendered straight at the given ratio.
QImage Source_At(const QString& name, qreal ratio) {
    const assets::Artwork_Entry_Structure* entry = assets::Find_Artwork(name);
    QImage image(assets::Device_Size(entry->Size, ratio), QImage::Format_ARGB32_Premultiplied);
    // The ratio has to be set before the painter opens, because it makes the painter work in
    // logical units: at ratio 2 a 10 by 10 drawing fills 20 by 20 pixels.
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined pixels, and the layers blend over what is there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Frame 0 names its layers joined by '+'; they are drawn in that order, so a later layer lies
    // over an earlier one.
    for (const QString& layer : entry->Frames.value(0).split(QLatin1Char('+'))) {
        QSvgRenderer renderer(QStringLiteral(":/talvo/svg/") + layer);
        renderer.render(&painter, QRectF(QPointF(0, 0), renderer.defaultSize()));
    }
    return image;
}

// Largest difference of any channel over all pixels of two same-size images.
int Largest_Difference(const QImage& a, const QImage& b) {
    // Both go to unpremultiplied ARGB so the channels compare like for like. The loops follow the
    // first image's size, hence the rule that the sizes match. Pixels (10, 20, 30, 255) and (12,
    // 20, 25, 255) differ by 5.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST_F(High_Dpi_Test, Pictures_Follow_The_Screen_Ratio_In_A_Scaled_Session) {
    if (qEnvironmentVariableIsSet(High_Dpi_Child_Marker))
        GTEST_SKIP() << "the parent's check";
    for (const char* factor : {"2", "1.5", "1.25"}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(factor));
        environment.insert(QString::fromLatin1(High_Dpi_Child_Marker), QString::fromLatin1(factor));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter leaves out this parent test, whose name does not begin with Scaled_, and the
        // marker check above would skip it anyway, so a child does not start children of its own.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=High_Dpi_Test.Scaled_*")});
        ASSERT_TRUE(child.waitForFinished(240'000)) << factor;
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << "ratio " << factor << "\n" << output.toStdString();
        // Skipped tests also end with exit code 0, so the summary line is what proves that both
        // ran and passed. The count must follow when a Scaled_ test is added or removed.
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << "ratio " << factor << "\n"
                                                                             << output.toStdString();
    }
}

TEST_F(High_Dpi_Test, Scaled_Every_Picture_Carries_The_Ratio_And_Keeps_Its_Logical_Size) {
    if (!qEnvironmentVariableIsSet(High_Dpi_Child_Marker))
        GTEST_SKIP() << "runs in the scaled child";
    const qreal ratio = qEnvironmentVariable(High_Dpi_Child_Marker).toDouble();
    // Stops here if the scale factor did not take effect, since the later expectations are built
    // on the ratio.
    ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), ratio);
    for (const assets::Artwork_Entry_Structure& entry : assets::Artwork_Catalogue()) {
        QList<QPixmap> pictures;
        // An entry that is neither a picture nor a list is sampled at frames 0 and 100 instead of
        // being drawn whole.
        if (entry.Kind == assets::Artwork_Kind::Picture)
            pictures << assets::Picture(entry.Name);
        else if (entry.Kind == assets::Artwork_Kind::List)
            pictures = assets::Picture_List(entry.Name);
        else
            pictures << assets::Picture_List_Frame(entry.Name, 0)
                     << assets::Picture_List_Frame(entry.Name, 100);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(pictures.isEmpty()) << entry.Name.toStdString();
        for (const QPixmap& picture : pictures) {
            EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), ratio) << entry.Name.toStdString();
            EXPECT_EQ(picture.size(), assets::Device_Size(entry.Size, ratio)) << entry.Name.toStdString();
        }
    }

    // The source rendered at the ratio, pixel for pixel; a 1x picture enlarged has soft edges.
    for (const char* name : {"Img_Message_Window", "Img_IP_Addr_Boxes", "Img_Drop_NC_File"}) {
        const QString picture_name = QString::fromLatin1(name);
        const QImage shown = assets::Picture(picture_name).toImage();
        const QImage source = Source_At(picture_name, ratio);
        // One step per channel is allowed for rounding between the two ways of drawing.
        EXPECT_LE(Largest_Difference(shown, source), 1) << name;
        // Proves that the measure can fail: a 1x rendering stretched to the same pixel size must
        // differ by more than 40 somewhere.
        const QImage enlarged = Source_At(picture_name, 1.0)
                                    .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_GT(Largest_Difference(enlarged, source), 40)
            << name << ": the test would not see an enlarged picture";
    }
}

TEST_F(High_Dpi_Test, Scaled_Windows_Keep_Their_Sizes_Places_And_Text_Sizes) {
    if (!qEnvironmentVariableIsSet(High_Dpi_Child_Marker))
        GTEST_SKIP() << "runs in the scaled child";
    const qreal ratio = qEnvironmentVariable(High_Dpi_Child_Marker).toDouble();
    // Has to come before Start, so that the main window comes up with its panel open, 536 wide
    // instead of 268.
    Write_Settings([](Settings_Structure& s) { s.Set_Tools_Window_Open(true); });
    Program& program = Start();
    TfrmMain& m = *program.frmMain;
    TfrmConnect& c = *program.frmConnect;
    m.show();
    c.show();
    EXPECT_EQ(m.size(), QSize(536, 435));
    EXPECT_EQ(c.size(), QSize(268, 435));
    EXPECT_EQ(program.frmMessage->size(), QSize(303, 143));
    EXPECT_EQ(c.Img_Button_Connect->geometry(), QRect(41, 224, 187, 20));
    EXPECT_EQ(m.Img_Close_Window->geometry(), QRect(519, 3, 13, 13));
    EXPECT_EQ(m.Img_Tools_Scrrolbar->geometry(), QRect(516, 34, 8, 30));
    EXPECT_EQ(m.lbl_Window_Title->font().pixelSize(), 11);
    EXPECT_EQ(c.lbl_Machine_Name_Hint->font().pixelSize(), 9);
    m.Show_Progress(50);
    // Drawn when shown, at the screen's ratio, it is the frame of the whole list drawn at once.
    EXPECT_EQ(m.Img_ProgressBar->pixmap().toImage(),
              assets::Picture_List(QStringLiteral("ImageList_ProgressBar")).value(50).toImage());
    const std::pair<QLabel*, QSize> pictures[] = {
        {c.Img_Button_Connect, {187, 20}},       {c.ImgMain_Window, {268, 435}},
        {m.ImgMain_Window, {536, 435}},          {m.Img_Close_Window, {13, 13}},
        {m.Img_ProgressBar, {142, 142}},         {m.Img_Tools_Scrrolbar, {8, 30}},
        {c.Img_My_TALVO_Network_Tick, {14, 14}}, {program.frmMessage->Img_Button_OK, {73, 18}},
    };
    for (const auto& [label, logical] : pictures) {
        const QPixmap shown = label->pixmap();
        EXPECT_DOUBLE_EQ(shown.devicePixelRatio(), ratio) << label->accessibleName().toStdString();
        // The expected size goes through Device_Size because a plain product may not be whole: 187
        // at 1.25 is 233.75.
        EXPECT_EQ(shown.size(), assets::Device_Size(logical, ratio)) << label->accessibleName().toStdString();
    }
    // What the window shows: its backing store holds the sharp pixels.
    const QPixmap window = c.grab();
    EXPECT_DOUBLE_EQ(window.devicePixelRatio(), ratio);
}

} // namespace
} // namespace talvo::test
