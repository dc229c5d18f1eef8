// Every picture and image list exists at the size and count the windows are built for, and the
// progress ring's computed frames show disc, track and arc where they belong.

#include "assets/Artwork.h"

#include <QImage>
#include <QSet>
#include <QtMath>

#include <gtest/gtest.h>

namespace {

using talvo::assets::Picture;
using talvo::assets::Picture_List;
using talvo::assets::Picture_List_Frame;

// One picture or list by name, with the size in pixels that each of its frames must have.
struct Artwork_Case {
    const char* Name;
    int Width;
    int Height;
    int Count; // 0: a single picture
};

// Two tests rest on this table: one checks size and count of each entry, the other that the
// catalogue has the same names and no more. A picture added to or removed from the catalogue
// therefore needs its row changed here as well.
const Artwork_Case Artwork_Cases[] = {
    {"imgStartup", 439, 95, 0},
    {"Img_Titlebar_Icon", 15, 15, 0},
    {"ImgMain_Window", 268, 435, 0},
    {"frmConnect.ImgMain_Window", 268, 435, 0},
    {"Img_IP_Addr_Boxes", 159, 20, 0},
    {"Img_Drop_NC_File", 39, 40, 0},
    {"Img_Editbox_TALVO_Folder_Name", 187, 20, 0},
    {"Img_Message_Window", 303, 143, 0},
    {"ImageList_Minimize_Button", 13, 13, 5},
    {"ImageList_Close_Button", 13, 13, 4},
    {"ImageList_Tickbox", 14, 14, 2},
    {"ImageList_Connect_Button", 187, 20, 3},
    {"ImageList_Normal_Window", 268, 435, 1},
    {"ImageList_Tools_Window", 536, 435, 1},
    {"ImageList_Disconnect_Button", 187, 20, 2},
    {"ImageList_ProgressBar", 142, 142, 101},
    {"ImageList_Send_File_Button", 187, 20, 3},
    {"ImageList_Tools_Button", 187, 20, 6},
    {"ImageList_Reset_Button", 73, 18, 3},
    {"ImageList_Get_Tools_Button", 226, 27, 3},
    {"ImageList_Generate_Text_File_Button", 226, 27, 3},
    {"ImageList_Tools_Sliderbar_32_Tools", 8, 100, 1},
    {"ImageList_Tools_Sliderbar_100_Tools", 8, 30, 1},
    {"ImageList_OK_Button", 73, 18, 3},
};

// Only alpha 255 counts, so a picture with nothing but half-transparent pixels fails. A null
// pixmap gives an image of height 0, the loops do not run and the answer is false.
bool Has_Opaque_Pixel(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return true;
    return false;
}

TEST(Artwork, EveryPictureAndListHasItsSizeAndCount) {
    for (const Artwork_Case& c : Artwork_Cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QString::fromLatin1(c.Name);
        QList<QPixmap> frames;
        // A single picture is put into a list of one, so that the checks below serve both kinds.
        // Each name is also asked for as the other kind and must give nothing.
        if (c.Count == 0) {
            frames << Picture(name);
            EXPECT_TRUE(Picture_List(name).isEmpty()) << "a picture is not a list";
        } else {
            frames = Picture_List(name);
            EXPECT_TRUE(Picture(name).isNull()) << "a list is not a picture";
        }
        // Count 0 stands for one picture, so max turns it into 1; a list of 5 stays at 5.
        ASSERT_EQ(frames.size(), std::max(c.Count, 1));
        for (qsizetype i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_FALSE(frames[i].isNull());
            EXPECT_EQ(frames[i].size(), QSize(c.Width, c.Height));
            EXPECT_TRUE(Has_Opaque_Pixel(frames[i])) << "an empty picture means a source did not draw";
        }
    }
}

// Comparing sets makes the check work both ways: a name missing from the catalogue fails, and so
// does one that the table does not know. Order plays no part.
TEST(Artwork, CatalogueHoldsExactlyTheNamedPictures) {
    QSet<QString> expected;
    for (const Artwork_Case& c : Artwork_Cases)
        expected << QString::fromLatin1(c.Name);
    QSet<QString> known;
    for (const QString& name : talvo::assets::Picture_Names() + talvo::assets::Picture_List_Names())
        known << name;
    EXPECT_EQ(known, expected);
}

TEST(Artwork, FramesOfAButtonListAreDistinct) {
    // Hover and press must be visible: no frame of a list may repeat another.
    for (const QString& name : talvo::assets::Picture_List_Names()) {
        SCOPED_TRACE(qPrintable(name));
        // Compares the pixels of each pair once, since j starts after i: a list of 6 frames makes
        // 15 comparisons, the ring's 101 frames make 5050, and a list with one frame makes none.
        const QList<QPixmap> frames = Picture_List(name);
        for (qsizetype i = 0; i < frames.size(); ++i)
            for (qsizetype j = i + 1; j < frames.size(); ++j)
                EXPECT_NE(frames[i].toImage(), frames[j].toImage()) << "frames " << i << " and " << j;
    }
}

// The indices lie just outside the range: 3 for a list of 3 frames, 101 for the ring's 0 to 100,
// and -1. The last case asks for a frame of a name that is a picture and not a list.
TEST(Artwork, UnknownNamesAndIndicesGiveNothing) {
    EXPECT_TRUE(Picture(QStringLiteral("imgNo_Such_Picture")).isNull());
    EXPECT_TRUE(Picture_List(QStringLiteral("ImageList_No_Such_List")).isEmpty());
    EXPECT_TRUE(Picture_List_Frame(QStringLiteral("ImageList_OK_Button"), 3).isNull());
    EXPECT_TRUE(Picture_List_Frame(QStringLiteral("ImageList_OK_Button"), -1).isNull());
    EXPECT_TRUE(Picture_List_Frame(QStringLiteral("ImageList_ProgressBar"), 101).isNull());
    EXPECT_TRUE(Picture_List_Frame(QStringLiteral("imgStartup"), 0).isNull());
}

TEST(Artwork, PicturesAreRenderedOnceAndShared) {
    // Equal cache keys mean that both pixmaps share the same data. Two separate renderings would
    // have different keys even with equal pixels, so comparing images would not show this.
    EXPECT_EQ(Picture(QStringLiteral("imgStartup")).cacheKey(),
              Picture(QStringLiteral("imgStartup")).cacheKey());
    EXPECT_EQ(Picture_List(QStringLiteral("ImageList_Tools_Button"))[4].cacheKey(),
              Picture_List_Frame(QStringLiteral("ImageList_Tools_Button"), 4).cacheKey());
}

// ---- progress ring

constexpr QRgb Disc = 0xFF23464E;
// QRgb values are alpha, red, green, blue; the leading FF makes them opaque. The ring tests
// compare for exact equality, so a sample must not fall on a blended edge.
constexpr QRgb Track = 0xFF58656A;
constexpr QRgb Arc = 0xFF65E2FC;

// The pixel on the middle of the track at an angle measured clockwise from twelve o'clock.
QRgb Track_Pixel(const QImage& ring, double degrees_clockwise) {
    // The centre is (71, 71) in a frame of 142 by 142. Sine goes with x and cosine with y, so that
    // 0 degrees is at the top, and y is subtracted because it grows downwards: 0 degrees gives
    // (71, 6.5), cut to pixel (71, 6).
    const double radius = 64.5;
    const double angle = qDegreesToRadians(degrees_clockwise);
    const double x = 71.0 + radius * std::sin(angle);
    const double y = 71.0 - radius * std::cos(angle);
    return ring.pixel(static_cast<int>(x), static_cast<int>(y));
}

struct Ring_Case {
    int Frame;
    double Degrees;
    QRgb Colour;
};

TEST(ProgressRing, ArcCoversItsPercentClockwiseFromTheTop) {
    // A frame's number is its percentage, and one percent is 3.6 degrees. Frame 25 ends at 90, so
    // 87 is arc and 93 is track; frame 1 ends at 3.6, between 1.5 and 6; frame 99 ends at 356.4,
    // between 350 and 358.5.
    const Ring_Case cases[] = {
        {0, 2, Track},    {0, 45, Track},  {0, 180, Track}, {0, 358, Track},    {25, 3, Arc},
        {25, 45, Arc},    {25, 87, Arc},   {25, 93, Track}, {25, 135, Track},   {25, 225, Track},
        {25, 315, Track}, {50, 135, Arc},  {50, 177, Arc},  {50, 183, Track},   {50, 270, Track},
        {1, 1.5, Arc},    {1, 6, Track},   {99, 350, Arc},  {99, 358.5, Track}, {100, 45, Arc},
        {100, 135, Arc},  {100, 225, Arc}, {100, 315, Arc}, {100, 359.5, Arc},
    };
    const QList<QPixmap> frames = Picture_List(QStringLiteral("ImageList_ProgressBar"));
    // The cases index up to frame 100, so a shorter list has to stop the test here.
    ASSERT_EQ(frames.size(), 101);
    for (const Ring_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.Frame << " at " << c.Degrees << " degrees");
        EXPECT_EQ(Track_Pixel(frames[c.Frame].toImage(), c.Degrees), c.Colour);
    }
}

TEST(ProgressRing, DiscFillsTheMiddleAndCornersAreTransparent) {
    const QList<QPixmap> frames = Picture_List(QStringLiteral("ImageList_ProgressBar"));
    ASSERT_EQ(frames.size(), 101);
    // Empty, partly filled and full: the disc and the corners must not depend on the percentage.
    for (int frame : {0, 37, 100}) {
        SCOPED_TRACE(frame);
        const QImage ring = frames[frame].toImage();
        EXPECT_EQ(ring.pixel(71, 71), Disc);
        // 39 pixels below the centre, to show that the disc is an area and not just a middle
        // point.
        EXPECT_EQ(ring.pixel(71, 110), Disc);
        EXPECT_EQ(qAlpha(ring.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(ring.pixel(141, 141)), 0);
        // About 93 pixels from the centre, beyond the 71 that reach the frame's edge, so it lies
        // outside the ring.
        EXPECT_EQ(qAlpha(ring.pixel(5, 136)), 0);
    }
}

TEST(ProgressRing, SingleFramesMatchTheList) {
    const QList<QPixmap> frames = Picture_List(QStringLiteral("ImageList_ProgressBar"));
    ASSERT_EQ(frames.size(), 101);
    // Both ends, their neighbours and the middle, where an index that is off by one would show, as
    // no two frames are alike.
    for (int frame : {0, 1, 50, 99, 100})
        EXPECT_EQ(Picture_List_Frame(QStringLiteral("ImageList_ProgressBar"), frame).toImage(),
                  frames[frame].toImage())
            << "frame " << frame;
}

} // namespace
