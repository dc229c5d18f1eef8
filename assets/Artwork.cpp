#include "assets/Artwork.h"

#include "assets/Artwork_Catalogue.h"
#include "assets/Progress_Ring.h"

#include <cmath>

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>

namespace talvo::assets {

namespace {

// Rendered pictures, owned by the application object: pixmaps must not outlive QGuiApplication, so
// the cache is deleted with it rather than at static destruction.
class Artwork_Cache final : public QObject {
  public:
    using QObject::QObject;
    QHash<QString, QPixmap> Pictures;
    QHash<QString, QList<QPixmap>> Lists;
};

Artwork_Cache* Cache() {
    static QPointer<Artwork_Cache> cache;
    if (!cache) {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (app == nullptr)
            return nullptr;
        cache = new Artwork_Cache(app);
        // The sources name DejaVu Sans (SVG text takes a single family here); where it is not
        // installed, as on a stock Windows, Verdana has nearly the same shapes and widths.
        QFont::insertSubstitutions(QStringLiteral("DejaVu Sans"),
                                   {QStringLiteral("Verdana"), QStringLiteral("Tahoma")});
    }
    return cache;
}

// The ratio pictures are rendered at: the highest of all screens, so a window that moves to the
// sharpest screen stays sharp; layout sizes stay logical, as the pixmaps carry their ratio.
qreal Render_Ratio() {
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

// Paints the layers of one frame over each other, each at its own size from the top-left corner,
// at the given device pixel ratio. A layer that cannot be read gives a null pixmap, so a broken
// source shows up at once.
QPixmap Render_Frame(const QString& layers, QSize size, qreal ratio) {
    QImage image(Device_Size(size, ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const QString& layer : layers.split(QLatin1Char('+'))) {
        QSvgRenderer renderer(QStringLiteral(":/talvo/svg/") + layer);
        if (!renderer.isValid()) {
            qWarning("talvo_assets: cannot read artwork source %s", qPrintable(layer));
            return {};
        }
        renderer.render(&painter, QRectF(QPointF(0, 0), renderer.defaultSize()));
    }
    painter.end();
    return QPixmap::fromImage(std::move(image));
}

QList<QPixmap> Render_List(const Artwork_Entry_Structure& entry, qreal ratio) {
    QList<QPixmap> frames;
    if (entry.Kind == Artwork_Kind::Progress_Ring) {
        frames.reserve(Progress_Ring_Frames);
        for (int percent = 0; percent < Progress_Ring_Frames; ++percent)
            frames << QPixmap::fromImage(Render_Progress_Ring(percent, ratio));
        return frames;
    }
    frames.reserve(entry.Frames.size());
    for (const QString& frame : entry.Frames) {
        QPixmap pixmap = Render_Frame(frame, entry.Size, ratio);
        if (pixmap.isNull())
            return {};
        frames << pixmap;
    }
    return frames;
}

QStringList Names_Of(bool lists) {
    QStringList names;
    for (const Artwork_Entry_Structure& entry : Artwork_Catalogue())
        if ((entry.Kind != Artwork_Kind::Picture) == lists)
            names << entry.Name;
    return names;
}

// Cache key: the name at the ratio it was rendered for.
QString Key(const QString& name, qreal ratio) {
    return name + QLatin1Char('@') + QString::number(ratio);
}

} // namespace

QSize Device_Size(QSize size, qreal ratio) {
    return {static_cast<int>(std::ceil(size.width() * ratio - 1e-9)),
            static_cast<int>(std::ceil(size.height() * ratio - 1e-9))};
}

QPixmap Picture(const QString& name) {
    const Artwork_Entry_Structure* entry = Find_Artwork(name);
    Artwork_Cache* cache = Cache();
    if (entry == nullptr || entry->Kind != Artwork_Kind::Picture || cache == nullptr)
        return {};
    const qreal ratio = Render_Ratio();
    auto found = cache->Pictures.constFind(Key(name, ratio));
    if (found != cache->Pictures.constEnd())
        return *found;
    QPixmap pixmap = Render_Frame(entry->Frames.value(0), entry->Size, ratio);
    if (!pixmap.isNull())
        cache->Pictures.insert(Key(name, ratio), pixmap);
    return pixmap;
}

QList<QPixmap> Picture_List(const QString& name) {
    const Artwork_Entry_Structure* entry = Find_Artwork(name);
    Artwork_Cache* cache = Cache();
    if (entry == nullptr || entry->Kind == Artwork_Kind::Picture || cache == nullptr)
        return {};
    const qreal ratio = Render_Ratio();
    auto found = cache->Lists.constFind(Key(name, ratio));
    if (found != cache->Lists.constEnd())
        return *found;
    QList<QPixmap> frames = Render_List(*entry, ratio);
    if (!frames.isEmpty())
        cache->Lists.insert(Key(name, ratio), frames);
    return frames;
}

QPixmap Picture_List_Frame(const QString& name, int index) {
    const Artwork_Entry_Structure* entry = Find_Artwork(name);
    Artwork_Cache* cache = Cache();
    if (entry == nullptr || entry->Kind == Artwork_Kind::Picture || cache == nullptr || index < 0)
        return {};
    if (entry->Kind == Artwork_Kind::Progress_Ring) {
        // Drawn on demand: one frame costs well under a millisecond and keeps 8 MB of frames unmade.
        if (index >= Progress_Ring_Frames)
            return {};
        return QPixmap::fromImage(Render_Progress_Ring(index, Render_Ratio()));
    }
    return Picture_List(name).value(index);
}

qsizetype Picture_List_Count(const QString& name) {
    const Artwork_Entry_Structure* entry = Find_Artwork(name);
    if (entry == nullptr || entry->Kind == Artwork_Kind::Picture)
        return 0;
    return entry->Kind == Artwork_Kind::Progress_Ring ? Progress_Ring_Frames : entry->Frames.size();
}

QStringList Picture_Names() {
    return Names_Of(false);
}

QStringList Picture_List_Names() {
    return Names_Of(true);
}

} // namespace talvo::assets
