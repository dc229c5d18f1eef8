#include "assets/Artwork.h"

#include "assets/Artwork_Catalogue.h"
#include "assets/Progress_Ring.h"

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

// Paints the layers of one frame over each other, each at its own size from the top-left corner.
// A layer that cannot be read gives a null pixmap, so a broken source shows up at once.
QPixmap Render_Frame(const QString& layers, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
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

QList<QPixmap> Render_List(const Artwork_Entry_Structure& entry) {
    QList<QPixmap> frames;
    if (entry.Kind == Artwork_Kind::Progress_Ring) {
        frames.reserve(Progress_Ring_Frames);
        for (int percent = 0; percent < Progress_Ring_Frames; ++percent)
            frames << QPixmap::fromImage(Render_Progress_Ring(percent));
        return frames;
    }
    frames.reserve(entry.Frames.size());
    for (const QString& frame : entry.Frames) {
        QPixmap pixmap = Render_Frame(frame, entry.Size);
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

} // namespace

QPixmap Picture(const QString& name) {
    const Artwork_Entry_Structure* entry = Find_Artwork(name);
    Artwork_Cache* cache = Cache();
    if (entry == nullptr || entry->Kind != Artwork_Kind::Picture || cache == nullptr)
        return {};
    auto found = cache->Pictures.constFind(name);
    if (found != cache->Pictures.constEnd())
        return *found;
    QPixmap pixmap = Render_Frame(entry->Frames.value(0), entry->Size);
    if (!pixmap.isNull())
        cache->Pictures.insert(name, pixmap);
    return pixmap;
}

QList<QPixmap> Picture_List(const QString& name) {
    const Artwork_Entry_Structure* entry = Find_Artwork(name);
    Artwork_Cache* cache = Cache();
    if (entry == nullptr || entry->Kind == Artwork_Kind::Picture || cache == nullptr)
        return {};
    auto found = cache->Lists.constFind(name);
    if (found != cache->Lists.constEnd())
        return *found;
    QList<QPixmap> frames = Render_List(*entry);
    if (!frames.isEmpty())
        cache->Lists.insert(name, frames);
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
        return QPixmap::fromImage(Render_Progress_Ring(index));
    }
    return Picture_List(name).value(index);
}

QStringList Picture_Names() {
    return Names_Of(false);
}

QStringList Picture_List_Names() {
    return Names_Of(true);
}

} // namespace talvo::assets
