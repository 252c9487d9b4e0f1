// Measures the panel's texts on a screenshot, for the end-to-end tests and the README.
//
//   textcontrast PICTURE.png X Y W H   prints "lowest p05 median glyphs": the contrast
//                                      (WCAG's luminance ratio) between the panel's blue and
//                                      what is right around its glyphs in that area, over
//                                      its glyph pixels; "none 0" where it has none
//   textcontrast --ink PICTURE.png X Y W H   prints how many pixels of the area are ink
//   textcontrast --texture OUT.png W H       writes a busy, photo-like wallpaper
//
// A glyph pixel is one near the blue; what is right around it is the nearest pixels to it,
// 1 px away or else 2 px (past an anti-aliased edge), that are not ink themselves, and its
// contrast is the blue's against their median. Ink is a glyph pixel or its anti-aliased
// edge: the blue blended with a light colour (blue channel near full) or with a dark one
// (red near none), its blue clearly above its red and green; a bluish wallpaper is not ink.

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
const QColor textBlue(0, 85, 255);
constexpr int glyphDistance = 110; // in RGB, from the blue
constexpr int inkBlueAbove = 24;
constexpr int inkFullBlue = 240;
constexpr int inkNoRed = 16;
constexpr int farthestAround = 2;

qreal channel(int value)
{
    const qreal c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

qreal luminance(QRgb rgb)
{
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

qreal contrast(qreal a, qreal b)
{
    return (qMax(a, b) + 0.05) / (qMin(a, b) + 0.05);
}

bool isGlyph(QRgb rgb)
{
    const int dr = qRed(rgb) - textBlue.red(), dg = qGreen(rgb) - textBlue.green(), db = qBlue(rgb) - textBlue.blue();
    return dr * dr + dg * dg + db * db <= glyphDistance * glyphDistance;
}

bool isInk(QRgb rgb)
{
    return qBlue(rgb) - qMax(qRed(rgb), qGreen(rgb)) > inkBlueAbove
        && (qBlue(rgb) >= inkFullBlue || qRed(rgb) <= inkNoRed);
}

bool readArea(const QStringList &args, int from, QImage &picture, QRect &area)
{
    if (args.size() != from + 5)
        return false;
    picture = QImage(args.at(from)).convertToFormat(QImage::Format_RGB32);
    area = QRect(args.at(from + 1).toInt(), args.at(from + 2).toInt(), args.at(from + 3).toInt(),
                 args.at(from + 4).toInt())
               .intersected(picture.rect());
    return !picture.isNull();
}

int measure(const QImage &picture, const QRect &area)
{
    const qreal blue = luminance(textBlue.rgb());
    QVector<qreal> ratios;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!isGlyph(picture.pixel(x, y)))
                continue;
            QVector<qreal> around;
            for (int distance = 1; distance <= farthestAround && around.isEmpty(); ++distance)
                for (int dy = -distance; dy <= distance; ++dy)
                    for (int dx = -distance; dx <= distance; ++dx) {
                        const QPoint p(x + dx, y + dy);
                        if (qMax(std::abs(dx), std::abs(dy)) != distance || !area.contains(p))
                            continue;
                        const QRgb rgb = picture.pixel(p);
                        if (!isInk(rgb))
                            around.append(luminance(rgb));
                    }
            if (around.isEmpty())
                continue; // inside a stroke
            std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
            ratios.append(contrast(blue, around.at(around.size() / 2)));
        }
    if (ratios.isEmpty()) {
        std::printf("none 0\n");
        return 0;
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%.2f %.2f %.2f %d\n", ratios.first(), ratios.at(ratios.size() / 20), ratios.at(ratios.size() / 2),
                int(ratios.size()));
    return 0;
}

int inkCount(const QImage &picture, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isInk(picture.pixel(x, y));
    std::printf("%d\n", count);
    return 0;
}

// Smooth noise over a few scales, through a palette of sky, foliage, earth and shade, with
// small bright and dark specks: light, dark and blue all meet the panel somewhere.
int writeTexture(const QString &out, int width, int height)
{
    QRandomGenerator random(25);
    const QVector<QColor> palette{QColor(20, 30, 45), QColor(70, 110, 170), QColor(140, 180, 225), QColor(60, 90, 40),
                                  QColor(150, 140, 110), QColor(235, 235, 225), QColor(120, 120, 120)};
    QImage image(width, height, QImage::Format_RGB32);
    const int cell = 48;
    const int gw = width / cell + 2, gh = height / cell + 2;
    QVector<qreal> grid(gw * gh);
    for (qreal &v : grid)
        v = random.generateDouble();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const qreal fx = qreal(x) / cell, fy = qreal(y) / cell;
            const int ix = int(fx), iy = int(fy);
            const qreal tx = fx - ix, ty = fy - iy;
            const qreal top = grid[iy * gw + ix] * (1 - tx) + grid[iy * gw + ix + 1] * tx;
            const qreal bottom = grid[(iy + 1) * gw + ix] * (1 - tx) + grid[(iy + 1) * gw + ix + 1] * tx;
            qreal v = top * (1 - ty) + bottom * ty + (random.generateDouble() - 0.5) * 0.15;
            const int index = qBound(0, int(v * palette.size()), palette.size() - 1);
            image.setPixelColor(x, y, palette.at(index));
        }
    return image.save(out) ? 0 : 1;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QImage picture;
    QRect area;
    if (args.value(0) == QLatin1String("--texture") && args.size() == 4)
        return writeTexture(args.at(1), args.at(2).toInt(), args.at(3).toInt());
    if (args.value(0) == QLatin1String("--ink") && readArea(args, 1, picture, area))
        return inkCount(picture, area);
    if (readArea(args, 0, picture, area))
        return measure(picture, area);
    std::fprintf(stderr, "usage: textcontrast PICTURE.png X Y W H | --ink PICTURE.png X Y W H | --texture OUT.png W H\n");
    return 2;
}
