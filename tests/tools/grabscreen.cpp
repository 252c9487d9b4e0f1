// Saves a PNG of the X screen of $DISPLAY, or of a part of it, for the end-to-end tests
// and the README picture.
//
//   grabscreen OUT.png                 the whole screen
//   grabscreen OUT.png X Y W H         a rectangle of the screen
//   grabscreen OUT.png --window ID     one window (decimal or 0x hex id), as it shows on screen
//   grabscreen --pixel X Y             prints the colour of one screen pixel as #rrggbb
//   grabscreen --changed A.png B.png   prints "X Y W H", the smallest rectangle that holds
//                                      every pixel in which two pictures of one size differ;
//                                      exits 1 when they are the same
//
// Run it with QT_QPA_PLATFORM=xcb.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QStringList>

#include <cstdio>

namespace {
bool toInt(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok, 0);
    return ok;
}

int printChanged(const QString &first, const QString &second)
{
    const QImage a = QImage(first).convertToFormat(QImage::Format_RGB32);
    const QImage b = QImage(second).convertToFormat(QImage::Format_RGB32);
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        std::fprintf(stderr, "grabscreen: %s and %s are not two pictures of one size\n", qPrintable(first),
                     qPrintable(second));
        return 2;
    }
    QRect changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    if (changed.isNull())
        return 1;
    std::printf("%d %d %d %d\n", changed.x(), changed.y(), changed.width(), changed.height());
    return 0;
}
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.at(0) == QLatin1String("--changed"))
        return printChanged(args.at(1), args.at(2));
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "grabscreen: no screen\n");
        return 1;
    }

    QPixmap picture;
    int x = 0, y = 0, w = -1, h = -1;
    if (args.size() == 3 && args.at(0) == QLatin1String("--pixel") && toInt(args.at(1), x) && toInt(args.at(2), y)) {
        const QImage pixel = screen->grabWindow(0, x, y, 1, 1).toImage();
        if (pixel.isNull()) {
            std::fprintf(stderr, "grabscreen: nothing was grabbed\n");
            return 1;
        }
        std::printf("%s\n", qPrintable(pixel.pixelColor(0, 0).name()));
        return 0;
    }
    if (args.size() == 1) {
        picture = screen->grabWindow(0);
    } else if (args.size() == 3 && args.at(1) == QLatin1String("--window")) {
        bool ok = false;
        const WId id = args.at(2).toULongLong(&ok, 0);
        if (!ok) {
            std::fprintf(stderr, "grabscreen: bad window id %s\n", qPrintable(args.at(2)));
            return 2;
        }
        picture = screen->grabWindow(id);
    } else if (args.size() == 5 && toInt(args.at(1), x) && toInt(args.at(2), y) && toInt(args.at(3), w)
               && toInt(args.at(4), h) && w > 0 && h > 0) {
        picture = screen->grabWindow(0, x, y, w, h);
    } else {
        std::fprintf(stderr, "usage: grabscreen OUT.png [X Y W H | --window ID] | grabscreen --pixel X Y"
                             " | grabscreen --changed A.png B.png\n");
        return 2;
    }

    if (picture.isNull()) {
        std::fprintf(stderr, "grabscreen: nothing was grabbed\n");
        return 1;
    }
    if (!picture.save(args.at(0), "PNG")) {
        std::fprintf(stderr, "grabscreen: cannot write %s\n", qPrintable(args.at(0)));
        return 1;
    }
    return 0;
}
