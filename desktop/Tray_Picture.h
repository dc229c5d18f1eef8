#pragma once
// What the tray shows of one controller: the state at a glance and the tooltip text.

#include <optional>

#include <QImage>
#include <QString>

#include "controller/Controller_State.h"

namespace talvo {

struct Tray_Look {
    std::optional<Machine_Activity> State; // nothing: not connected, no mark
    int Ring_Percent = 0;                  // the ring's frame, 0..100
    QString Tooltip;
    bool operator==(const Tray_Look&) const = default;
};

inline constexpr int Tray_Picture_Size = 64;

// The state and tooltip from the controller's state: the state the window shows ("Connecting...",
// "Machine Stopped", "Machining", the alarm, "Change Tool"), progress, jobs and link health.
Tray_Look Tray_Look_For(const Controller_State& state, const QString& machine);

// The picture: the window's progress ring, with a mark in the middle in the state's colour of the
// readers' palette (a square for a tool change).
QImage Render_Tray_Picture(std::optional<Machine_Activity> state, int ring_percent);

} // namespace talvo
