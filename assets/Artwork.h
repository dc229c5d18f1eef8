#pragma once
// The pictures of every window and image list, rendered from the sources in assets/ at the
// exact sizes the windows use. Names are the names of the picture controls and image lists.

#include <QList>
#include <QPixmap>
#include <QString>

namespace talvo::assets {

// A single picture (a window background or a fixed image), e.g. "imgStartup".
// An unknown name gives a null pixmap.
QPixmap Picture(const QString& name);

// An image list: frames of one size in index order, e.g. "ImageList_Connect_Button".
// An unknown name gives an empty list.
QList<QPixmap> Picture_List(const QString& name);

} // namespace talvo::assets
