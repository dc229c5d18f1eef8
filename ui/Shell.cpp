/*
 * Carries out the services and drawing helpers that the windows have in common. Messages go
 * through Shell_Context: a failed save becomes a popup text, and a text that arrives before the
 * popup window exists is parked in Pending_Message. The label helpers build on each other: style a
 * label and give it its place and text first, then fit the caption, since fitting measures all
 * three.
 */
#include "ui/Shell.h"

#include <cmath>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>

#include "ui/Message.h"

namespace talvo {

void Shell_Context::Save_Settings() {
    const Settings_Io_Result result = Settings.Save_Settings();
    if (!result.Ok())
        Show_Message(result.Error);
}

void Shell_Context::Show_Message(const QString& text) {
    // One text is held, so a second one that comes before the popup exists replaces the first.
    if (frmMessage == nullptr) {
        Pending_Message = text;
        return;
    }
    frmMessage->Show_Message(text);
}

void Shell_Context::Keep_Message_On_Top() {
    if (frmMessage == nullptr || !frmMessage->isVisible())
        return;
    // After the window that is being shown has been mapped.
    QTimer::singleShot(0, frmMessage, [popup = frmMessage] { popup->raise(); });
}

// For example 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 and 4.
int Round_Half_Even(double value) {
    // nearbyint follows the default rounding mode, round-to-nearest-even.
    return static_cast<int>(std::nearbyint(value));
}

Desktop_Size Virtual_Desktop_Size() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return {};
    const QRect area = screen->virtualGeometry();
    return {area.width(), area.height()};
}

void Set_Label_Colour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    label->setPalette(palette);
}

// Tries 100 %, 98 % and so on down to 80 % and stops at the first spacing that fits; a text too
// wide even at 80 % keeps 80 %. The large measuring rectangle prevents wrapping, so for a text
// with line breaks the widest line counts. Each call starts again at 100 %, so a shorter text gets
// its normal spacing back.
void Fit_Caption_Width(QLabel* label) {
    QFont font = label->font();
    for (int spacing = 100; spacing >= 80; spacing -= 2) {
        font.setLetterSpacing(QFont::PercentageSpacing, spacing);
        const int needed =
            QFontMetrics(font).boundingRect(QRect(0, 0, 100000, 100000), 0, label->text()).width();
        if (needed <= label->contentsRect().width())
            break;
    }
    label->setFont(font);
}

void Style_Label(QLabel* label, const QColor& colour, int pixel_size, Qt::Alignment alignment) {
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(false);
    label->setAlignment(alignment);
    QFont font = label->font();
    font.setPixelSize(pixel_size);
    label->setFont(font);
    Set_Label_Colour(label, colour);
}

QIcon Program_Icon() {
    const QString name = QString::fromLatin1(Program_Icon_Name);
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    QIcon built_in;
    QSvgRenderer source(QStringLiteral(":/talvo/svg/pictures/program_icon.svg"));
    // Each size is drawn from the vector source, so small icons are not scaled down from a large
    // one.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        source.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        built_in.addPixmap(QPixmap::fromImage(image));
    }
    return built_in;
}

void Place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(left, top, width, height);
}

} // namespace talvo
