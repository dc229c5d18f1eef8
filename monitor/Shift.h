#pragma once
// A shift of the working day: the utilisation report and the dashboard's current shift count
// the same hours.

#include <QTime>

namespace talvo {

struct Shift {
    QTime Start;
    QTime End; // at or before Start: the shift ends the next day
};

} // namespace talvo
