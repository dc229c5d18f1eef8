#pragma once
// The pictures of every window and image list, rendered from the sources in assets/ at the
// exact sizes the windows use. Names are the names of the picture controls and image lists.
//
// GUI thread only, and only while a QGuiApplication exists. Rendered pictures are cached; the cache
// belongs to the application object and goes with it.

#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace talvo::assets {

// Pictures are rendered from their sources at the highest device pixel ratio of the screens and
// carry that ratio, so they are as sharp on a 150 % or 200 % screen as at 100 % while their logical
// size stays the size the windows use.

// Pixels needed for a logical size at a device pixel ratio (rounded up).
QSize Device_Size(QSize size, qreal ratio);

// A single picture (a window background or a fixed image), e.g. "imgStartup".
// An unknown name gives a null pixmap.
QPixmap Picture(const QString& name);

// An image list: frames of one size in index order, e.g. "ImageList_Connect_Button".
// An unknown name gives an empty list.
QList<QPixmap> Picture_List(const QString& name);

// One frame of an image list without rendering or keeping the whole list; meant for the progress
// ring, whose 101 frames together take 8 MB at 100 % and 32 MB at 200 %. An unknown name or an index
// out of range gives a null pixmap.
QPixmap Picture_List_Frame(const QString& name, int index);

// How many frames an image list has, without rendering any; 0 for an unknown name.
qsizetype Picture_List_Count(const QString& name);

// Every name that Picture() knows, and every name that Picture_List() knows.
QStringList Picture_Names();
QStringList Picture_List_Names();

} // namespace talvo::assets
