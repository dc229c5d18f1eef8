/*
 * Reduces a controller's state to what a tray icon can show, and paints it. Tray_Look_For picks
 * the mark, ring percentage and tooltip; Render_Tray_Picture turns the first two into an image.
 * Both depend only on their arguments, so a caller can compare looks and render only when one
 * differs.
 */
#include "desktop/Tray_Picture.h"

#include <algorithm>

#include <QPainter>

#include "assets/Progress_Ring.h"
#include "monitor/Display_Text.h"
#include "monitor/Machine_Events.h"

namespace talvo {

Tray_Look Tray_Look_For(const Controller_State& state, const QString& machine) {
    Tray_Look look;
    QString title = machine;
    if (state.Answered)
        title += QStringLiteral(" (%1)").arg(Controller_Name(state.Is_K5_Model, state.Serial_Number));
    // Returns with the look's defaults: no mark and an empty ring.
    if (!state.Watching) {
        look.Tooltip = title + QStringLiteral("\nNot connected");
        return look;
    }
    // Watched but without an answer yet: the full ring with the offline mark sets this apart from
    // not being watched.
    if (!state.Connected || !state.Answered) {
        look.State = Machine_Activity::Offline;
        look.Ring_Percent = 100;
        look.Tooltip = title + QStringLiteral("\nConnecting...\n") + Link_Health_Text(state.Link);
        return look;
    }
    QString state_text;
    // The order of the tests is the priority: with alarm 3 raised during a pending tool change,
    // the alarm is shown.
    if (state.Alarm_Code != No_Alarm) {
        look.State = Machine_Activity::Alarm;
        state_text = Alarm_Line(state.Alarm_Code);
        if (state_text.isEmpty())
            state_text = QStringLiteral("Alarm %1").arg(state.Alarm_Code);
    } else if (state.Tool_Change_Pending) {
        look.State = Machine_Activity::Tool_Change;
        state_text = Tool_Change_Text();
    } else if (state.Machining) {
        look.State = Machine_Activity::Machining;
        state_text = Machine_State_Text(Machining);
    } else {
        look.State = Machine_Activity::Stopped;
        state_text = Machine_State_Text(0);
    }
    // Only the ring is limited; the tooltip prints the progress as reported. At 42 with 7 jobs it
    // reads "Progress: 42%" and "Jobs: 7".
    look.Ring_Percent = std::clamp(state.Progress, 0, 100);
    look.Tooltip = QStringLiteral("%1\n%2\nProgress: %3%\nJobs: %4\n%5")
                       .arg(title, state_text)
                       .arg(state.Progress)
                       .arg(state.Jobs)
                       .arg(Link_Health_Text(state.Link));
    return look;
}

QImage Render_Tray_Picture(std::optional<Machine_Activity> state, int ring_percent) {
    const int size = Tray_Picture_Size;
    QImage picture = assets::Render_Progress_Ring(std::clamp(ring_percent, 0, 100))
                         .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!state)
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgb(Activity_Colour(*state)));
    // On the 64-pixel picture the centre is 32, so the square spans 21 to 43 and the circle 20 to
    // 44.
    const QPointF centre(size / 2.0, size / 2.0);
    if (*state == Machine_Activity::Tool_Change)
        painter.drawRect(QRectF(centre - QPointF(11, 11), QSizeF(22, 22)));
    else
        painter.drawEllipse(centre, 12.0, 12.0);
    return picture;
}

} // namespace talvo
