/*
 * Each paint searches downward from the box height for the first pixel size at which the text's
 * bounds fit, then draws at that size, so a changed text or box needs no extra call.
 */
#include "ui/Fit_Label.h"

#include <QFontMetrics>
#include <QPainter>

namespace talvo {

namespace {
constexpr int Smallest_Pixel_Size = 6;
}

Fit_Label::Fit_Label(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

int Fit_Label::Fitting_Pixel_Size() const {
    const QRect box = contentsRect();
    QFont trial = font();
    // A box 20 pixels high tries 20, 19 and so on down to 7; size 6 is returned unmeasured, so a
    // very long text can still overflow.
    for (int size = std::max(box.height(), Smallest_Pixel_Size); size > Smallest_Pixel_Size; --size) {
        trial.setPixelSize(size);
        const QRect needed = QFontMetrics(trial).boundingRect(box, static_cast<int>(alignment()), text());
        if (needed.width() <= box.width() && needed.height() <= box.height())
            return size;
    }
    return Smallest_Pixel_Size;
}

void Fit_Label::paintEvent(QPaintEvent* /*event*/) {
    if (text().isEmpty())
        return;
    QPainter painter(this);
    QFont drawn = font();
    drawn.setPixelSize(Fitting_Pixel_Size());
    painter.setFont(drawn);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
}

} // namespace talvo
