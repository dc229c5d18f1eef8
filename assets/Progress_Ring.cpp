#include "assets/Progress_Ring.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace talvo::assets {

namespace {

QRectF Circle(double radius) {
    const double centre = Progress_Ring_Size / 2.0;
    return {centre - radius, centre - radius, 2.0 * radius, 2.0 * radius};
}

// The arc sits one pixel inside the track's edges, so the track frames it like a groove.
constexpr double Arc_Inset = 1.0;

} // namespace

QImage Render_Progress_Ring(int percent, qreal ratio) {
    percent = std::clamp(percent, 0, 100);
    const int pixels = static_cast<int>(std::ceil(Progress_Ring_Size * ratio - 1e-9));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    painter.setBrush(QColor::fromRgba(Progress_Ring_Disc));
    painter.drawEllipse(Circle(Progress_Ring_Disc_Radius));

    QPainterPath track;
    track.addEllipse(Circle(Progress_Ring_Outer_Radius));
    track.addEllipse(Circle(Progress_Ring_Inner_Radius));
    painter.setBrush(QColor::fromRgba(Progress_Ring_Track));
    painter.drawPath(track); // odd-even fill leaves the hole

    if (percent > 0) {
        const QRectF outer = Circle(Progress_Ring_Outer_Radius - Arc_Inset);
        const QRectF inner = Circle(Progress_Ring_Inner_Radius + Arc_Inset);
        QPainterPath arc;
        if (percent == 100) {
            arc.addEllipse(outer);
            arc.addEllipse(inner);
        } else {
            // Qt counts angles counter-clockwise from three o'clock: start at the top (90) and
            // sweep a negative span to run clockwise.
            const double span = -3.6 * percent;
            arc.arcMoveTo(outer, 90.0);
            arc.arcTo(outer, 90.0, span);
            arc.arcTo(inner, 90.0 + span, -span);
            arc.closeSubpath();
        }
        painter.setBrush(QColor::fromRgba(Progress_Ring_Arc));
        painter.drawPath(arc);
    }
    return image;
}

} // namespace talvo::assets
