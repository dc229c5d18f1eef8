// Writes every picture and every frame of every image list as PNG into a folder, plus a contact
// sheet of them all, so the artwork can be looked at without running the program:
//   QT_QPA_PLATFORM=offscreen talvo-render-assets <folder>

#include "assets/Artwork.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

struct Sheet_Item {
    QString Caption;
    QPixmap Pixmap;
};

// Items flow left to right in rows; the ring shows every tenth frame to keep the sheet small.
QImage Contact_Sheet(const QList<Sheet_Item>& items) {
    constexpr int Sheet_Width = 1200;
    constexpr int Gap = 12;
    constexpr int Caption_Height = 14;
    QList<QRect> places;
    int x = Gap;
    int y = Gap;
    int row_height = 0;
    for (const Sheet_Item& item : items) {
        const int w = std::max(item.Pixmap.width(), 60);
        const int h = item.Pixmap.height() + Caption_Height;
        if (x + w + Gap > Sheet_Width && x > Gap) {
            x = Gap;
            y += row_height + Gap;
            row_height = 0;
        }
        places << QRect(x, y, w, h);
        x += w + Gap;
        row_height = std::max(row_height, h);
    }
    QImage sheet(Sheet_Width, y + row_height + Gap, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x60, 0x66, 0x6A));
    QPainter painter(&sheet);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QRect& place = places[i];
        painter.drawText(QRect(place.x(), place.y(), 400, Caption_Height), Qt::AlignLeft | Qt::AlignTop,
                         items[i].Caption);
        painter.drawPixmap(place.x(), place.y() + Caption_Height, items[i].Pixmap);
    }
    painter.end();
    return sheet;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: talvo-render-assets <output folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    bool ok = true;
    QList<Sheet_Item> sheet;
    auto write = [&](const QString& file, const QPixmap& pixmap) {
        if (pixmap.isNull() || !pixmap.save(folder.filePath(file))) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(file));
            ok = false;
        }
    };
    for (const QString& name : talvo::assets::Picture_Names()) {
        const QPixmap pixmap = talvo::assets::Picture(name);
        write(name + QStringLiteral(".png"), pixmap);
        sheet << Sheet_Item{name, pixmap};
    }
    for (const QString& name : talvo::assets::Picture_List_Names()) {
        const QList<QPixmap> frames = talvo::assets::Picture_List(name);
        if (frames.isEmpty()) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(name));
            ok = false;
        }
        const qsizetype step = frames.size() > 20 ? 10 : 1;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            write(QStringLiteral("%1_%2.png").arg(name).arg(i), frames[i]);
            if (i % step == 0)
                sheet << Sheet_Item{QStringLiteral("%1 [%2]").arg(name).arg(i), frames[i]};
        }
    }
    if (!Contact_Sheet(sheet).save(folder.filePath(QStringLiteral("contact_sheet.png")))) {
        std::fprintf(stderr, "failed: contact_sheet.png\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
