// Renders one SVG picture to a square PNG of the given size, for the icon theme:
//   talvo-render-icon <source.svg> <size> <out.png>
#include <cstdio>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: talvo-render-icon <source.svg> <size> <out.png>\n");
        return 64;
    }
    QGuiApplication application(argc, argv);
    QSvgRenderer source(QString::fromLocal8Bit(argv[1]));
    const int size = QString::fromLatin1(argv[2]).toInt();
    if (!source.isValid() || size <= 0) {
        std::fprintf(stderr, "talvo-render-icon: cannot render %s at %s px\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        source.render(&painter, QRectF(0, 0, size, size));
    }
    return image.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
