#include "texthalo.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {
// A pixel this covered by a glyph counts as part of it; the faintest edge pixels do not
// widen the halo.
constexpr int inkAlpha = 24;
}

void TextHalo::surround(QLabel *label)
{
    new TextHalo(label);
}

TextHalo::TextHalo(QLabel *label)
    : QObject(label)
    , label(label)
{
    label->installEventFilter(this);
}

QImage TextHalo::haloOf(const QImage &glyphs, int opaque, int fade)
{
    const QImage coverage = glyphs.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int reach = opaque + fade;
    // The weight of a glyph pixel at each offset: whole within `opaque`, then falling to 0.
    QVector<QPair<QPoint, int>> offsets;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const qreal distance = std::hypot(dx, dy);
            if (distance > reach + 0.5)
                continue;
            const qreal weight = distance <= opaque + 0.5 ? 1.0 : (reach + 0.5 - distance) / (fade + 0.5);
            offsets.append({QPoint(dx, dy), qBound(0, qRound(255 * weight), 255)});
        }
    QImage halo(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    const int w = coverage.width(), h = coverage.height();
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) < inkAlpha)
                continue;
            for (const auto &offset : offsets) {
                const int hx = x + offset.first.x(), hy = y + offset.first.y();
                if (hx < 0 || hy < 0 || hx >= w || hy >= h)
                    continue;
                auto *target = reinterpret_cast<QRgb *>(halo.scanLine(hy)) + hx;
                if (qAlpha(*target) < offset.second)
                    *target = qRgba(offset.second, offset.second, offset.second, offset.second);
            }
        }
    }
    return halo;
}

// Everything that changes where the label's glyphs fall.
QString TextHalo::keyNow() const
{
    return label->text() + QLatin1Char('\n') + label->font().key() + QLatin1Char('\n')
        + QString::number(label->width()) + QLatin1Char('x') + QString::number(label->height())
        + QLatin1Char(' ') + QString::number(int(label->alignment())) + QLatin1Char(' ')
        + QString::number(label->margin()) + QLatin1Char(' ') + QString::number(label->devicePixelRatioF());
}

bool TextHalo::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint && !label->text().isEmpty())
        paintHalo();
    return false; // the label paints its text over the halo
}

void TextHalo::paintHalo()
{
    const QString now = keyNow();
    if (now != key) {
        key = now;
        // The glyphs where the label puts them: a plain label draws its text in its contents
        // less its margin, by its alignment, as the style draws an item's text.
        const qreal ratio = label->devicePixelRatioF();
        QImage glyphs(label->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        glyphs.setDevicePixelRatio(ratio);
        glyphs.fill(Qt::transparent);
        QPainter painter(&glyphs);
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        const int margin = label->margin();
        const QRect text = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        painter.drawText(text, int(QStyle::visualAlignment(label->layoutDirection(), label->alignment())),
                         label->text());
        painter.end();
        halo = haloOf(glyphs, qRound(opaquePixels * ratio), qMax(1, qRound(fadePixels * ratio)));
        halo.setDevicePixelRatio(ratio);
    }
    QPainter painter(label);
    painter.drawImage(0, 0, halo);
}
