#pragma once

#include <QFont>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

class QLabel;

// A light halo around the glyphs of a label, painted under its text, as desktop icons have
// under their names: the panel's blue then stands against the halo's white, whatever the
// translucent panel shows behind it. The halo is made again only when what the label draws
// changes (text, font, size, alignment, scale); a repaint of the same text draws it as it is.
class TextHalo : public QObject
{
public:
    // Gives the label a halo for as long as it lives.
    static void surround(QLabel *label);

    // The halo for a mask of glyph coverage (its alpha): opaque white within `opaque` pixels
    // of any glyph pixel (rows and columns alike, the diagonals too), faint white `fade`
    // pixels further.
    static QImage haloOf(const QImage &glyphs, int opaque, int fade);

    static constexpr int opaquePixels = 1; // device-independent pixels
    static constexpr int fadePixels = 1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TextHalo(QLabel *label);
    struct Drawn {
        QString text;
        QFont font;
        QSize size;
        Qt::Alignment alignment;
        int margin = 0;
        qreal ratio = 0;
        bool operator==(const Drawn &o) const
        {
            return text == o.text && size == o.size && alignment == o.alignment && margin == o.margin
                && ratio == o.ratio && font == o.font;
        }
    };
    Drawn drawnNow() const;
    void paintHalo();

    QLabel *label;
    Drawn drawn; // what the halo was made for
    QImage halo;
};
