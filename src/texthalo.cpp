#include "texthalo.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QStyle>
#include <QtAlgorithms>
#include <QTextDocument>

#include <vector>

namespace {
// A pixel this covered by a glyph counts as part of it; the faintest edge pixels do not
// widen the halo.
constexpr int inkAlpha = 24;
// The fading edge, a third of the way from clear to white.
constexpr int fadeAlpha = 85;

// What the readings are made of. Fonts set their figures as wide as each other, for columns
// of numbers, and pair none of these with another, so their advances alone place them as the
// text layout would (tst_readable holds it for the families the panel installs).
const QString readingCharacters = QStringLiteral("0123456789.- KMG/s℃");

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

    int rowWords() const { return wordsPerRow; }
    quint64 *row(int y) { return words.data() + size_t(y) * wordsPerRow; }
    const quint64 *row(int y) const { return words.data() + size_t(y) * wordsPerRow; }

    // Every pixel within one of a set one, rows and columns alike, the diagonals too; done
    // `reach` times, within `reach`. Bits pushed past the right edge stay within `reach` of
    // a set pixel, so they never set one inside that should not be.
    void grow(int reach)
    {
        std::vector<quint64> rows(words.size());
        for (; reach > 0; --reach) {
            for (int y = 0; y < height; ++y) {
                const quint64 *in = row(y);
                quint64 *out = rows.data() + size_t(y) * wordsPerRow;
                for (int i = 0; i < wordsPerRow; ++i) {
                    const quint64 below = i > 0 ? in[i - 1] >> 63 : 0;
                    const quint64 above = i + 1 < wordsPerRow ? in[i + 1] << 63 : 0;
                    out[i] = in[i] | in[i] << 1 | below | in[i] >> 1 | above;
                }
            }
            for (int y = 0; y < height; ++y) {
                quint64 *out = row(y);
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
    QImage halo(glyphs.size(), QImage::Format_ARGB32_Premultiplied);
    drawHalo(glyphs, opaque, fade, halo);
    return halo;
}

void TextHalo::drawHalo(const QImage &glyphs, int opaque, int fade, QImage &halo)
{
    const QImage coverage = glyphs.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = coverage.width(), h = coverage.height();
    BitMask near(w, h);
    for (int y = 0; y < h; ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(coverage.constScanLine(y));
        quint64 *bits = near.row(y);
        for (int x = 0, i = 0; x < w; ++i) {
            quint64 word = 0;
            for (int bit = 0; bit < 64 && x < w; ++bit, ++x) {
                if (qAlpha(pixels[x]) >= inkAlpha)
                    word |= quint64(1) << bit;
            }
            bits[i] = word;
        }
    }
    near.grow(opaque);
    BitMask reached = near;
    reached.grow(fade);
    halo.fill(Qt::transparent);
    const QRgb white = qRgba(255, 255, 255, 255);
    const QRgb faint = qRgba(fadeAlpha, fadeAlpha, fadeAlpha, fadeAlpha);
    for (int y = 0; y < h; ++y) {
        auto *pixels = reinterpret_cast<QRgb *>(halo.scanLine(y));
        const quint64 *inner = near.row(y);
        const quint64 *outer = reached.row(y);
        // Only the pixels reached, one set bit after the other; bits past the right edge are
        // not pixels.
        for (int i = 0; i < reached.rowWords(); ++i) {
            for (quint64 left = outer[i]; left; left &= left - 1) {
                const int bit = qCountTrailingZeroBits(left);
                const int x = i * 64 + bit;
                if (x >= w)
                    break;
                pixels[x] = inner[i] >> bit & 1 ? white : faint;
            }
        }
    }
}

bool TextHalo::drawReading(QPainter &painter, const QRawFont &font, const QRectF &rect, int flags,
                           const QString &text)
{
    // Left is left here: the label's alignment comes resolved for its direction.
    const int horizontal = flags & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute;
    const bool onlyAligned = !(flags & ~(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask));
    if (text.isEmpty() || text.endsWith(QLatin1Char(' ')) || !onlyAligned
        || (horizontal != Qt::AlignLeft && horizontal != Qt::AlignRight && horizontal != Qt::AlignHCenter))
        return false;
    for (const QChar character : text) {
        if (!readingCharacters.contains(character))
            return false;
    }
    // Spacing and capitals are the text layout's too.
    const QFont &asked = painter.font();
    if (asked.letterSpacing() != 0 || asked.wordSpacing() != 0 || asked.capitalization() != QFont::MixedCase)
        return false;
    const QVector<quint32> glyphs = font.glyphIndexesForString(text);
    // A character the font leaves to another family is the text layout's to find.
    if (glyphs.size() != text.size() || glyphs.contains(0))
        return false;
    QVector<QPointF> positions = font.advancesForGlyphIndexes(glyphs);
    qreal width = 0;
    for (QPointF &position : positions) {
        const qreal advance = position.x();
        position = QPointF(width, 0);
        width += advance;
    }
    // Placed as QPainter::drawText places its one line, as high as the font's ascent and
    // descent.
    const QFontMetricsF metrics(asked);
    const qreal height = metrics.ascent() + metrics.descent();
    qreal x = 0, y = 0;
    if (horizontal == Qt::AlignRight)
        x = rect.width() - width;
    else if (horizontal == Qt::AlignHCenter)
        x = (rect.width() - width) / 2;
    if (flags & Qt::AlignBottom)
        y = rect.height() - height;
    else if (flags & Qt::AlignVCenter)
        y = (rect.height() - height) / 2;
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // Cut at the rectangle, as drawText cuts a text larger than it.
    const bool cut = width > rect.width() || height > rect.height();
    if (cut) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    painter.drawGlyphRun(rect.topLeft() + QPointF(x, y + metrics.ascent()), run);
    if (cut)
        painter.restore();
    return true;
}

// Everything that changes what the label draws, compared field by field: a repaint of the
// same text builds no text of its own to compare.
TextHalo::Drawn TextHalo::drawnNow() const
{
    return {label->text(), label->font(), label->palette().color(label->foregroundRole()),
            label->size(), label->alignment(), label->margin(), label->wordWrap(),
            label->devicePixelRatioF()};
}

// Plain text only: rich text the label lays out as a document of its own.
bool TextHalo::isPlain() const
{
    switch (label->textFormat()) {
    case Qt::PlainText:
        return true;
    case Qt::AutoText:
        return !Qt::mightBeRichText(label->text());
    default:
        return false;
    }
}

bool TextHalo::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::Paint || label->text().isEmpty())
        return false;
    const bool plain = isPlain();
    update(plain);
    QPainter painter(label);
    painter.drawImage(0, 0, picture);
    // A plain text is in the picture already, drawn once when it changed rather than laid
    // out again at every paint; the label paints a rich one over its halo.
    return plain;
}

void TextHalo::update(bool withText)
{
    Drawn now = drawnNow();
    if (now == drawn && withText == pictureHasText)
        return;
    drawn = std::move(now);
    pictureHasText = withText;
    // The text where and as the label draws it: in its contents less its margin, by its
    // alignment, through its style.
    const qreal ratio = label->devicePixelRatioF();
    const QSize pixels = label->size() * ratio;
    if (glyphs.size() != pixels) {
        glyphs = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    glyphs.setDevicePixelRatio(ratio);
    glyphs.fill(Qt::transparent);
    QPainter painter(&glyphs);
    painter.setFont(label->font());
    if (!rawFont.isValid() || !(painter.font() == rawFontOf)) {
        rawFontOf = painter.font();
        rawFont = QRawFont::fromFont(rawFontOf);
    }
    const int margin = label->margin();
    const QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    int flags = int(QStyle::visualAlignment(label->layoutDirection(), label->alignment()));
    if (label->wordWrap())
        flags |= Qt::TextWordWrap;
    // A reading is drawn from its glyphs, in the pen the style would take for an enabled
    // label; anything else by the style.
    painter.setPen(QPen(label->palette().brush(label->foregroundRole()), painter.pen().widthF()));
    if (!label->isEnabled() || !drawReading(painter, rawFont, room, flags, label->text()))
        label->style()->drawItemText(&painter, room, flags, label->palette(), label->isEnabled(), label->text(),
                                     label->foregroundRole());
    painter.end();
    drawHalo(glyphs, qRound(opaquePixels * ratio), qMax(1, qRound(fadePixels * ratio)), picture);
    picture.setDevicePixelRatio(ratio);
    if (withText) {
        QPainter over(&picture);
        over.drawImage(0, 0, glyphs);
    }
}
