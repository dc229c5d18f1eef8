#pragma once
// A whole program of windows on the offscreen platform, with its settings file in a fresh folder,
// a 1920 x 1080 desktop, and the desktop services recorded instead of performed.

#include <array>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/Program.h"

namespace talvo::test {

inline constexpr Desktop_Size Test_Desktop{1920, 1080};

class Ui_Fixture : public ::testing::Test {
  protected:
    QString Settings_Path() const { return Folder.filePath(QStringLiteral("TALVO_Link.dat")); }

    // Writes a valid settings file before the program starts.
    template <typename Edit> void Write_Settings(Edit edit) {
        Settings_File file(Settings_Path(), [] { return Test_Desktop; });
        ASSERT_TRUE(file.Default_Settings().Ok());
        edit(file.Settings);
        ASSERT_TRUE(file.Save_Settings().Ok());
    }

    Program& Start(const QString& settings_path = QString()) {
        Program_Options options;
        options.Settings_Path = settings_path.isEmpty() ? Settings_Path() : settings_path;
        options.Desktop = [] { return Test_Desktop; };
        if (Read_Settings)
            options.Read_Settings = Read_Settings;
        options.Startup_Time_Ms = Startup_Time_Ms;
        options.End_Program = [this] { ++End_Program_Calls; };
        options.Open_Url = [this](const QUrl& url) {
            Opened.push_back(url);
            return true;
        };
        // Receive ports of their own, so these tests never meet the link tests' ports.
        options.Timing.First_Port = 11400;
        options.Timing.Last_Port = 11450;
        options.Splash_First = Splash_First;
        Running = std::make_unique<Program>(options);
        Running->Start();
        return *Running;
    }

    // Ends the program the way the message loop's end does: the destroy steps run.
    void Stop() { Running.reset(); }

    QByteArray File_Bytes() const {
        QFile file(Settings_Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    uint8_t File_Byte(int offset) const { return static_cast<uint8_t>(File_Bytes().at(offset)); }

    void TearDown() override { Running.reset(); }

    QTemporaryDir Folder;
    Settings_Reader Read_Settings; // the real file when empty
    int Startup_Time_Ms = 60'000;  // the tests call the splash tick themselves
    bool Splash_First = false;     // the program's own start sets it
    std::unique_ptr<Program> Running;
    int End_Program_Calls = 0;
    std::vector<QUrl> Opened;
};

// Pointer events, sent straight to a control.
inline void Mouse(QWidget* target, QEvent::Type type, QPoint position, Qt::MouseButton button,
                  Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(position), QPointF(target->mapToGlobal(position)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}
inline void Press(QWidget* target, Qt::MouseButton button = Qt::LeftButton, QPoint at = {2, 2}) {
    Mouse(target, QEvent::MouseButtonPress, at, button, button);
}
inline void Release(QWidget* target, Qt::MouseButton button = Qt::LeftButton, QPoint at = {2, 2}) {
    Mouse(target, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}
inline void Click(QWidget* target) {
    Press(target);
    Release(target);
}
inline void Enter(QWidget* target) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(target->mapToGlobal(QPoint(2, 2))));
    QApplication::sendEvent(target, &event);
}
inline void Leave(QWidget* target) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(target, &event);
}

// A drag released at a point of a window. It enters the control under the pointer, as a desktop's
// drag does, and Qt's dispatch passes it on from there. True when some control took it.
inline bool Drag_And_Drop(QWidget* window, QPoint at, const QMimeData& data) {
    QWidget* target = window->childAt(at);
    if (target == nullptr)
        target = window;
    const QPoint local = target->mapFrom(window, at);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// What a file manager offers for a dragged file: its URL and its path as plain text.
inline void File_Manager_Drag_Data(QMimeData& data, const QString& path) {
    data.setUrls({QUrl::fromLocalFile(path)});
    data.setText(path);
}

// Typing, one key event per character, as the keyboard would.
inline void Type_Text(QWidget* target, const QString& text) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(target, &release);
    }
}

} // namespace talvo::test
