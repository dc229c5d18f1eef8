#pragma once
// Which source draws which picture: every named picture and image list with its size and frames.

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace talvo::assets {

enum class Artwork_Kind { Picture, List, Progress_Ring };

struct Artwork_Entry_Structure {
    QString Name;
    Artwork_Kind Kind;
    QSize Size;
    // One entry per frame (a picture has one). A frame is one or more SVG layers, joined by '+',
    // painted in order; paths are relative to the resource folder ":/talvo/svg/".
    QStringList Frames;
};

const QList<Artwork_Entry_Structure>& Artwork_Catalogue();

// nullptr when the name is unknown.
const Artwork_Entry_Structure* Find_Artwork(const QString& name);

} // namespace talvo::assets
