#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRawFont>
#include <QSize>
#include <QString>

class QLabel;
class QPainter;
class QRectF;

// A light halo around the glyphs of a label, painted under its text, as desktop icons have
// under their names: the panel's blue then stands against the halo's white, whatever the
// translucent panel shows behind it. Halo and text are drawn into one picture, made again only
// when what the label draws changes (text, font, colour, size, alignment, scale); a repaint of
// the same text draws the picture as it is.
class TextHalo : public QObject
{
public:
    // Gives the label a halo for as long as it lives.
    static void surround(QLabel *label);

    // The halo for a mask of glyph coverage (its alpha): opaque white within `opaque` pixels
    // of any glyph pixel (rows and columns alike, the diagonals too), faint white `fade`
    // pixels further.
    static QImage haloOf(const QImage &glyphs, int opaque, int fade);

    // Draws a plain one-line text as QPainter::drawText(rect, flags, text) with the painter's
    // font and pen does, from the font's glyphs and their advances, with no layout or shaping
    // of its own: for the readings, whose digits change at every tick. Only a text of the
    // readings' characters (digits, ".", "-", " ", "K/s", "M/s", "G/s", "℃"), each one in the
    // font itself, laid out from the left, right or centre in a font with no extra spacing or
    // capitals; false, drawing nothing, for any other.
    // `font` is the painter's font as a raw font (QRawFont::fromFont), kept by the caller.
    static bool drawReading(QPainter &painter, const QRawFont &font, const QRectF &rect, int flags,
                            const QString &text);

    static constexpr int opaquePixels = 1; // device-independent pixels
    static constexpr int fadePixels = 1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TextHalo(QLabel *label);
    struct Drawn {
        QString text;
        QFont font;
        QColor colour;
        QSize size;
        Qt::Alignment alignment;
        int margin = 0;
        bool wordWrap = false;
        qreal ratio = 0;
        bool operator==(const Drawn &o) const
        {
            return text == o.text && size == o.size && colour == o.colour && alignment == o.alignment
                && margin == o.margin && wordWrap == o.wordWrap && ratio == o.ratio && font == o.font;
        }
    };
    // The halo of `glyphs` into `halo`, a picture of the same size and format that it clears.
    static void drawHalo(const QImage &glyphs, int opaque, int fade, QImage &halo);
    Drawn drawnNow() const;
    bool isPlain() const;
    // Makes the picture again where what the label draws has changed.
    void update(bool withText);

    QLabel *label;
    Drawn drawn; // what the picture was made for
    bool pictureHasText = false;
    // Both pictures are kept and drawn over while the label's size stays, so that a new text
    // makes neither a picture nor a paint engine of its own.
    QImage picture; // the halo, and over it a plain text
    QImage glyphs; // the text alone, of which the halo is made
    QFont rawFontOf; // the font that rawFont was made of
    QRawFont rawFont;
};
