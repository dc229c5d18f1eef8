// The windows' icon for the task bar and the window switcher: the icon theme's, as the package
// installs it, else the program's own drawn at the theme's sizes; never the 15 x 15 title-strip
// picture scaled up.

#include <QDir>
#include <QIcon>
#include <QImage>

#include "Ui_Fixture.h"

namespace talvo::test {
namespace {

class Window_Icon_Test : public Ui_Fixture {
  protected:
    // The icon themes of this machine stay out of it: only the test's own folder is searched.
    void SetUp() override {
        Saved_Paths = QIcon::themeSearchPaths();
        Saved_Theme = QIcon::themeName();
        QIcon::setThemeSearchPaths({Icon_Folder.path()});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    void TearDown() override {
        Ui_Fixture::TearDown();
        QIcon::setThemeSearchPaths(Saved_Paths);
        QIcon::setThemeName(Saved_Theme);
    }

    // A hicolor theme holding the program's icon at 48 and 256 pixels, in one colour.
    void Install_Theme_Icon(const QColor& colour) {
        const QString theme = Icon_Folder.filePath(QStringLiteral("hicolor"));
        QDir().mkpath(theme);
        QFile index(theme + QStringLiteral("/index.theme"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps,256x256/apps\n\n"
                    "[48x48/apps]\nSize=48\nType=Fixed\n\n[256x256/apps]\nSize=256\nType=Fixed\n");
        index.close();
        for (const int size : {48, 256}) {
            const QString folder = theme + QStringLiteral("/%1x%1/apps").arg(size);
            QDir().mkpath(folder);
            QImage image(size, size, QImage::Format_ARGB32);
            image.fill(colour);
            ASSERT_TRUE(image.save(folder + QStringLiteral("/talvo-link.png")));
        }
    }

    std::vector<QWidget*> Windows(Program& program) {
        return {program.frmStartup_Screen.get(), program.frmConnect.get(), program.frmMain.get(),
                program.frmMessage.get()};
    }

    QTemporaryDir Icon_Folder;
    QStringList Saved_Paths;
    QString Saved_Theme;
};

TEST_F(Window_Icon_Test, Every_Window_Carries_The_Installed_Theme_Icon) {
    const QColor theme_colour(0x12, 0xA0, 0x34);
    Install_Theme_Icon(theme_colour);
    Program& program = Start();
    for (QWidget* window : Windows(program)) {
        const QIcon icon = window->windowIcon();
        for (const int size : {48, 256}) {
            const QImage picture = icon.pixmap(QSize(size, size)).toImage();
            EXPECT_EQ(picture.size(), QSize(size, size)) << window->metaObject()->className();
            EXPECT_EQ(picture.pixelColor(size / 2, size / 2), theme_colour)
                << window->metaObject()->className() << " at " << size;
        }
    }
}

TEST_F(Window_Icon_Test, Without_A_Theme_Icon_The_Program_Draws_Its_Own_At_The_Theme_Sizes) {
    Program& program = Start();
    for (QWidget* window : Windows(program)) {
        const QIcon icon = window->windowIcon();
        ASSERT_FALSE(icon.isNull());
        for (const int size : {16, 32, 48, 64, 128, 256}) {
            const QImage picture = icon.pixmap(QSize(size, size)).toImage();
            // The title strip's 15 x 15 picture cannot give these sizes.
            EXPECT_EQ(picture.size(), QSize(size, size)) << window->metaObject()->className();
            // The round icon: drawn in the middle, clear in the corners.
            EXPECT_EQ(picture.pixelColor(size / 2, size / 4).alpha(), 255) << size;
            EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0) << size;
        }
    }
}

} // namespace
} // namespace talvo::test
