#include "fontsizes.h"

#include <QFontMetricsF>

#include <cmath>

namespace {
// At 9 pt this gives the ring about 7 px of text, at which "-40℃" and "105℃" fit in the
// ring's designed 30 px; larger desktop fonts make the text and the ring grow together.
constexpr qreal ringTextShare = 0.58;
}

QFont FontSizes::ringTextFont(const QFont &desktop)
{
    QFont font = desktop;
    if (desktop.pointSizeF() > 0)
        font.setPointSizeF(desktop.pointSizeF() * ringTextShare);
    else
        font.setPixelSize(qMax(1, qRound(desktop.pixelSize() * ringTextShare)));
    return font;
}

QSizeF FontSizes::readingsBox(const QFont &font)
{
    const QFontMetricsF metrics(font);
    QSizeF box;
    for (int degrees = coldestReading; degrees <= hottestReading; ++degrees)
        box = box.expandedTo(metrics.tightBoundingRect(QString::number(degrees) + QStringLiteral("℃")).size());
    return box;
}

int FontSizes::ringSide(const QSizeF &textBox, int lineWidth)
{
    const qreal hole = std::hypot(textBox.width(), textBox.height()) + 2 * ringClearance;
    return qMax(designedRingSide, int(std::ceil(hole)) + 2 * lineWidth);
}

QSize FontSizes::dialogSize(const QSize &contents)
{
    return contents.expandedTo(designedDialog);
}
