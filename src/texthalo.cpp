#include "texthalo.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include <vector>


namespace {
// A pixel this covered by a glyph counts as part of it; the faintest edge pixels do not
// widen the halo.
constexpr int inkAlpha = 24;
// The fading edge, a third of the way from clear to white.
constexpr int fadeAlpha = 85;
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
    const int w = coverage.width(), h = coverage.height();
    std::vector<uchar> ink(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x)
            ink[size_t(y) * w + x] = qAlpha(row[x]) >= inkAlpha;
    }
    // Square neighbourhoods, each the maximum along the rows and then along the columns: cheap
    // enough to make again at every new text of a tick.
    std::vector<uchar> rows(ink.size());
    const auto within = [&](int reach) {
        std::vector<uchar> both(ink.size());
        for (int y = 0; y < h; ++y) {
            const uchar *in = ink.data() + size_t(y) * w;
            uchar *out = rows.data() + size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                uchar any = 0;
                for (int dx = qMax(0, x - reach), last = qMin(w - 1, x + reach); dx <= last; ++dx)
                    any |= in[dx];
                out[x] = any;
            }
        }
        for (int y = 0; y < h; ++y) {
            uchar *out = both.data() + size_t(y) * w;
            for (int dy = qMax(0, y - reach), last = qMin(h - 1, y + reach); dy <= last; ++dy) {
                const uchar *in = rows.data() + size_t(dy) * w;
                for (int x = 0; x < w; ++x)
                    out[x] |= in[x];
            }
        }
        return both;
    };
    const std::vector<uchar> near = within(opaque);
    const std::vector<uchar> reached = within(opaque + fade);
    QImage halo(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(halo.scanLine(y));
        const size_t at = size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const int alpha = near[at + x] ? 255 : reached[at + x] ? fadeAlpha : 0;
            row[x] = qRgba(alpha, alpha, alpha, alpha);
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
