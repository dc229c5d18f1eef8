#pragma once
// The progress ring's frames, computed: a disc inside a track, and an arc over the track that
// starts at the top and runs clockwise.

#include <QColor>
#include <QImage>

namespace talvo::assets {

inline constexpr int Progress_Ring_Size = 142;
inline constexpr int Progress_Ring_Frames = 101;
inline constexpr QRgb Progress_Ring_Disc = 0xFF23464E;
inline constexpr QRgb Progress_Ring_Track = 0xFF58656A;
inline constexpr QRgb Progress_Ring_Arc = 0xFF65E2FC;

// Radii from the centre, in pixels: the track (and the arc over it) spans the annulus between the
// inner and outer radius; the disc ends a little inside it.
inline constexpr double Progress_Ring_Outer_Radius = 70.0;
inline constexpr double Progress_Ring_Inner_Radius = 59.0;
inline constexpr double Progress_Ring_Disc_Radius = 56.0;

// The frame for percent 0..100 (clamped), 142 x 142 logical pixels with transparent corners, drawn
// at the device pixel ratio (the image carries it).
QImage Render_Progress_Ring(int percent, qreal ratio = 1.0);

} // namespace talvo::assets
