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

// One bit a pixel, each row in 64-bit words, so that a neighbourhood is a few shifts and ORs
// over whole words rather than a loop over every pixel and its neighbours.
class BitMask
{
public:
    BitMask(int width, int height)
        : height(height)
        , wordsPerRow((width + 63) / 64)
        , words(size_t(wordsPerRow) * height)
    {
    }

    void set(int x, int y) { words[size_t(y) * wordsPerRow + x / 64] |= quint64(1) << (x % 64); }
    bool test(int x, int y) const { return words[size_t(y) * wordsPerRow + x / 64] >> (x % 64) & 1; }
    // Whether any pixel from x to the end of its word is set.
    bool anyFrom(int x, int y) const { return words[size_t(y) * wordsPerRow + x / 64] >> (x % 64) != 0; }

    // Every pixel within one of a set one, rows and columns alike, the diagonals too; done
    // `reach` times, within `reach`. Bits pushed past the right edge stay within `reach` of
    // a set pixel, so they never set one inside that should not be.
    void grow(int reach)
    {
        std::vector<quint64> rows(words.size());
        for (; reach > 0; --reach) {
            for (int y = 0; y < height; ++y) {
                const quint64 *in = words.data() + size_t(y) * wordsPerRow;
                quint64 *out = rows.data() + size_t(y) * wordsPerRow;
                for (int i = 0; i < wordsPerRow; ++i) {
                    const quint64 below = i > 0 ? in[i - 1] >> 63 : 0;
                    const quint64 above = i + 1 < wordsPerRow ? in[i + 1] << 63 : 0;
                    out[i] = in[i] | in[i] << 1 | below | in[i] >> 1 | above;
                }
            }
            for (int y = 0; y < height; ++y) {
                quint64 *out = words.data() + size_t(y) * wordsPerRow;
                const quint64 *same = rows.data() + size_t(y) * wordsPerRow;
                for (int i = 0; i < wordsPerRow; ++i) {
                    quint64 any = same[i];
                    if (y > 0)
                        any |= same[i - wordsPerRow];
                    if (y + 1 < height)
                        any |= same[i + wordsPerRow];
                    out[i] = any;
                }
            }
        }
    }

private:
    int height, wordsPerRow;
    std::vector<quint64> words;
};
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
    BitMask near(w, h);
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) >= inkAlpha)
                near.set(x, y);
        }
    }
    near.grow(opaque);
    BitMask reached = near;
    reached.grow(fade);
    QImage halo(coverage.size(), QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(halo.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (!reached.anyFrom(x, y)) {
                x |= 63; // none in the rest of this word
                continue;
            }
            const int alpha = near.test(x, y) ? 255 : reached.test(x, y) ? fadeAlpha : 0;
            row[x] = qRgba(alpha, alpha, alpha, alpha);
        }
    }
    return halo;
}

// Everything that changes where the label's glyphs fall, compared field by field: a repaint
// of the same text builds no text of its own to compare.
TextHalo::Drawn TextHalo::drawnNow() const
{
    return {label->text(), label->font(), label->size(), label->alignment(), label->margin(),
            label->devicePixelRatioF()};
}

bool TextHalo::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint && !label->text().isEmpty())
        paintHalo();
    return false; // the label paints its text over the halo
}

void TextHalo::paintHalo()
{
    Drawn now = drawnNow();
    if (!(now == drawn)) {
        drawn = std::move(now);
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
