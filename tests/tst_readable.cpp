// The rules that keep the panel readable: sizes that follow the desktop's font, a family
// for the characters the desktop's font leaves blank, and the halo under the texts.

#include "drawnfont.h"
#include "fontsizes.h"
#include "texthalo.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QtTest>

// Each function ending in _data fills a table, and the function of the same name runs once for
// each row. The class has no fields, so a row depends on nothing but its own values and the
// installed fonts.
class TestReadable : public QObject
{
    Q_OBJECT

private slots:
    // The expected sides follow from the diagonal of the text box: add 2 px, round up, add the
    // line twice, and take no less than 30. An empty box gives 30 as well.
    void ringSide_data()
    {
        QTest::addColumn<QSizeF>("textBox");
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<int>("side");

        QTest::newRow("nothing to hold") << QSizeF() << 3 << 30;
        // 20.6 across, 1 px clear on each side, the line on both: 23 + 6.
        QTest::newRow("a small text stays in the designed ring") << QSizeF(20, 5) << 3 << 30;
        // The diagonal is 21.98, with the clear pixels 23.98, rounded up 24, and 24 + 6 is exactly
        // 30. The next row has a diagonal of 22.27, which rounds up to 25 and gives 31.
        QTest::newRow("just fills the designed ring") << QSizeF(21.4, 5) << 3 << 30;
        QTest::newRow("a pixel more") << QSizeF(21.7, 5) << 3 << 31;
        QTest::newRow("an 18 pt text") << QSizeF(40, 10) << 3 << 50;
        // The same box as in the row before, with 44 px inside the ring: 44 + 6 gives 50 there and
        // 44 + 12 gives 56 here.
        QTest::newRow("a wider line") << QSizeF(40, 10) << 6 << 56;
    }
    void ringSide()
    {
        QFETCH(QSizeF, textBox);
        QFETCH(int, lineWidth);
        QFETCH(int, side);
        QCOMPARE(FontSizes::ringSide(textBox, lineWidth), side);
    }

    // The text is 0.58 of the desktop's size: 9 pt gives 5.22. A QFont reports -1 for the unit it
    // was not sized in, so each row expects -1 in one of the two size columns.
    void ringTextFont_data()
    {
        QTest::addColumn<QFont>("desktop");
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<int>("pixelSize");

        QFont pixels;
        // 24 px gives 13.92, and pixel sizes are whole numbers, hence 14. The point size must stay
        // -1, which shows that the result is still sized in pixels.
        pixels.setPixelSize(24);
        QTest::newRow("9 pt") << QFont(QStringLiteral("Sans Serif"), 9) << 5.22 << -1;
        QTest::newRow("18 pt, twice as large") << QFont(QStringLiteral("Sans Serif"), 18) << 10.44 << -1;
        QTest::newRow("a font sized in pixels") << pixels << -1.0 << 14;
    }
    void ringTextFont()
    {
        QFETCH(QFont, desktop);
        QFETCH(qreal, pointSize);
        QFETCH(int, pixelSize);
        const QFont text = FontSizes::ringTextFont(desktop);
        // For floating-point values QCOMPARE allows a tiny relative difference, so the rounding in
        // the multiplication does not fail the row.
        QCOMPARE(text.pointSizeF(), pointSize);
        QCOMPARE(text.pixelSize(), pixelSize);
        QCOMPARE(text.family(), desktop.family());
    }

    // Width and height are each raised to the designed 237 by 102 on their own: 300 by 90 keeps
    // its width and gets the height 102.
    void dialogSize_data()
    {
        QTest::addColumn<QSize>("contents");
        QTest::addColumn<QSize>("dialog");

        QTest::newRow("smaller than designed") << QSize(200, 90) << QSize(237, 102);
        QTest::newRow("wider only") << QSize(300, 90) << QSize(300, 102);
        QTest::newRow("18 pt") << QSize(330, 150) << QSize(330, 150);
    }
    void dialogSize()
    {
        QFETCH(QSize, contents);
        QFETCH(QSize, dialog);
        QCOMPARE(FontSizes::dialogSize(contents), dialog);
    }

    // With the fonts the project installs: WenQuanYi Micro Hei lists "℃" and draws nothing.
    void undrawn_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("undrawn");
        // True where the installed fonts together can draw the text, which includes texts with
        // nothing missing. It is false when no family helps, and then no list of families is
        // expected.
        QTest::addColumn<bool>("mended");

        const QString wenQuanYi = QStringLiteral("WenQuanYi Micro Hei");
        const QString dejaVu = QStringLiteral("DejaVu Sans");
        QTest::newRow("℃ in WenQuanYi") << wenQuanYi << QStringLiteral("45℃") << QStringLiteral("℃") << true;
        QTest::newRow("the weather's second line") << wenQuanYi << QStringLiteral("-25℃  乌鲁木齐")
                                                  << QStringLiteral("℃") << true;
        QTest::newRow("Chinese in WenQuanYi") << wenQuanYi << QStringLiteral("晴 | 良 加载中1 朝阳 · 北京…")
                                             << QString() << true;
        QTest::newRow("℃ in DejaVu") << dejaVu << QStringLiteral("45℃ 1.20 M/s") << QString() << true;
        QTest::newRow("blanks and controls are not counted") << dejaVu << QStringLiteral(" \t\n\u200b") << QString()
                                                             << true;
        // This character lies beyond U+FFFF, so a QString holds it as two code units; the expected
        // result has both, not half a pair.
        QTest::newRow("a character no font has") << dejaVu << QStringLiteral("a\U000F0000") << QStringLiteral("\U000F0000")
                                                 << false;
    }
    void undrawn()
    {
        QFETCH(QString, family);
        QFETCH(QString, text);
        QFETCH(QString, undrawn);
        QFETCH(bool, mended);
        if (!QFontDatabase().families().contains(family))
            QSKIP("the family is not installed here");
        const QFont font(family, 9);
        QCOMPARE(undrawnCharacters(font, text), undrawn);

        const QStringList families = familiesDrawing(font, text);
        // An empty list has two meanings, nothing is missing or nothing can help. For "45℃" in
        // WenQuanYi neither holds, so there must be a list.
        QCOMPARE(families.isEmpty(), undrawn.isEmpty() || !mended);
        if (families.isEmpty())
            return;
        QFont drawing = font;
        // The list is tried out in a copy of the font: with it, the whole text and not just the
        // missing character must be drawn.
        drawing.setFamilies(families);
        QCOMPARE(undrawnCharacters(drawing, text), QString());
        QCOMPARE(families.last(), family); // the rest stays in the font's own family
    }

    // One glyph pixel: white and opaque where it touches the glyph, fading one pixel further,
    // nothing beyond; the same across the 64-pixel words the halo is worked out in, and at the
    // picture's edges.
    void halo_data()
    {
        // Offset is counted from the glyph's pixel, and lowest and highest are inclusive limits
        // for the alpha found there. The fade rows accept 1 to 254, so they fix that the pixel is
        // partly covered but not how strongly.
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("glyphAt");
        QTest::addColumn<int>("glyphAlpha");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");

        const QPoint middle(4, 4);
        QTest::newRow("on the glyph") << 9 << middle << 255 << QPoint(0, 0) << 255 << 255;
        QTest::newRow("beside it") << 9 << middle << 255 << QPoint(1, 0) << 255 << 255;
        // A diagonal neighbour is as opaque as a straight one, so the opaque part reaches into the
        // corners.
        QTest::newRow("diagonally beside it") << 9 << middle << 255 << QPoint(-1, 1) << 255 << 255;
        QTest::newRow("in the fade") << 9 << middle << 255 << QPoint(0, 2) << 1 << 254;
        QTest::newRow("past the fade") << 9 << middle << 255 << QPoint(3, 0) << 0 << 0;
        // Coverage decides whether a pixel counts, and does not scale the halo: alpha 128 gives a
        // full 255 beside it, while alpha 8 gives nothing even on the pixel itself.
        QTest::newRow("a half-covered pixel counts") << 9 << middle << 128 << QPoint(1, 0) << 255 << 255;
        QTest::newRow("the faintest edge pixel does not widen it") << 9 << middle << 8 << QPoint(0, 0) << 0 << 0;
        // Pixel 63 is the last of the first word, so one step right lands on 64 in the second. The
        // rows that follow cross the same border at each distance and in both directions; a bit
        // lost between words would show up here.
        QTest::newRow("beside it, in the next word") << 130 << QPoint(63, 4) << 255 << QPoint(1, 1) << 255 << 255;
        QTest::newRow("in the fade, in the next word") << 130 << QPoint(63, 4) << 255 << QPoint(2, 0) << 1 << 254;
        QTest::newRow("past the fade, in the next word") << 130 << QPoint(62, 4) << 255 << QPoint(3, 0) << 0 << 0;
        QTest::newRow("beside it, in the word before") << 130 << QPoint(64, 4) << 255 << QPoint(-1, -1) << 255 << 255;
        QTest::newRow("in the fade, in the word before") << 130 << QPoint(64, 4) << 255 << QPoint(-2, 0) << 1 << 254;
        QTest::newRow("past the fade, in the word before") << 130 << QPoint(65, 4) << 255 << QPoint(-3, 0) << 0 << 0;
        // With a width of 70 the second word holds just 6 pixels, which tests a row that does not
        // end on a word's border.
        QTest::newRow("at the right edge") << 70 << QPoint(69, 4) << 255 << QPoint(-1, 0) << 255 << 255;
        QTest::newRow("at the top") << 9 << QPoint(4, 0) << 255 << QPoint(0, 2) << 1 << 254;
    }
    void halo()
    {
        QFETCH(int, width);
        QFETCH(QPoint, glyphAt);
        QFETCH(int, glyphAlpha);
        QFETCH(QPoint, offset);
        QFETCH(int, lowest);
        QFETCH(int, highest);
        // The picture is 9 pixels high in each row, so a row's glyph position plus its offset has
        // to stay within 0 to 8 downwards and within the width across.
        QImage glyph(width, 9, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        glyph.setPixelColor(glyphAt, QColor(0, 0, 0, glyphAlpha));
        const QImage halo = TextHalo::haloOf(glyph, TextHalo::opaquePixels, TextHalo::fadePixels);
        QCOMPARE(halo.size(), glyph.size());
        const QColor pixel = halo.pixelColor(glyphAt + offset);
        QVERIFY2(pixel.alpha() >= lowest && pixel.alpha() <= highest, qPrintable(QString::number(pixel.alpha())));
        // A fully transparent premultiplied pixel keeps no colour, so white is required just where
        // something shows. QColor::rgb() leaves the alpha out of the comparison.
        if (pixel.alpha() > 0)
            QCOMPARE(pixel.rgb(), QColor(Qt::white).rgb());
    }

    // A reading drawn from its glyphs gives the very pixels of the text layout, in each
    // installed family the panel may use, at the desktop's sizes, at one and two device pixels
    // a pixel, from each side.
    void readingAsLaidOut_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<int>("flags");

        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        for (const char *family : {"DejaVu Sans", "WenQuanYi Micro Hei"}) {
            // Taking the numbers as qreal parameters turns the plain 1 and 2 of the calls into the
            // column's type, which Qt Test insists on. Each family gets 12 rows: four sizes at two
            // ratios, and four more alignments.
            const auto row = [family](const QByteArray &what, qreal points, qreal ratio, int flags) {
                QTest::newRow((QByteArray(family) + ", " + what).constData())
                    << QString::fromLatin1(family) << points << ratio << flags;
            };
            for (const qreal points : {9.0, 10.5, 13.5, 18.0}) {
                const QByteArray size = QByteArray::number(points) + " pt";
                row(size, points, 1, left);
                row(size + ", twice the pixels", points, 2, left);
            }
            row("from the right", 9, 1, Qt::AlignRight | Qt::AlignVCenter);
            row("from the left, as a label's resolved alignment", 9, 1,
                Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
            row("centred", 9, 1, Qt::AlignCenter);
            row("top and bottom", 10.5, 1, Qt::AlignHCenter | Qt::AlignBottom);
        }
    }
    void readingAsLaidOut()
    {
        QFETCH(QString, family);
        QFETCH(qreal, points);
        QFETCH(qreal, ratio);
        QFETCH(int, flags);
        if (!QFontDatabase().families().contains(family))
            QSKIP("the family is not installed here");
        QFont font(family);
        font.setPointSizeF(points);
        QStringList readings{QStringLiteral("0.00 K/s"), QStringLiteral("1023.99 K/s"), QStringLiteral("1.00 M/s"),
                             QStringLiteral("17.47 G/s"), QStringLiteral("--"), QStringLiteral("-40℃"),
                             QStringLiteral("105℃")};
        // Adds 120 readings to the seven above, from 0.00 to 1021.29 K/s and from 0 to 59℃, so
        // that many digits meet in different places and widths.
        for (int i = 0; i < 60; ++i) {
            readings << QString::number(i * 17.31, 'f', 2) + QStringLiteral(" K/s");
            readings << QString::number(i) + QStringLiteral("℃");
        }
        // The room starts at (1, 2) and not at the origin, so a drawing that ignored its corner
        // would differ from the layout.
        const QRectF room(1, 2, 90, 24);
        const QRawFont raw = QRawFont::fromFont(font);
        for (const QString &reading : readings) {
            // The glyphs come from this one font, without the fallback a text layout has, so
            // drawReading() is expected to accept a reading exactly when the font supports all its
            // characters.
            bool inFont = true;
            for (const QChar character : reading)
                inFont = inFont && raw.supportsCharacter(character);
            // The size is in device pixels: at ratio 2 it is 192 by 60, while the painter still
            // works in 96 by 30.
            QImage laidOut(QSize(96, 30) * ratio, QImage::Format_ARGB32_Premultiplied);
            laidOut.setDevicePixelRatio(ratio);
            laidOut.fill(Qt::transparent);
            // Copied after the ratio and the transparent fill are set, so both pictures start out
            // equal. QImage detaches on writing, so painting one leaves the other alone.
            QImage fromGlyphs = laidOut;
            for (QImage *image : {&laidOut, &fromGlyphs}) {
                // A new painter for each picture, gone at the end of the turn, so that both
                // pictures are finished when they are compared.
                QPainter painter(image);
                painter.setFont(font);
                painter.setPen(QColor(0, 85, 255));
                if (image == &laidOut)
                    painter.drawText(room, flags, reading);
                else
                    QCOMPARE(TextHalo::drawReading(painter, raw, room, flags, reading), inFont);
            }
            QVERIFY2(fromGlyphs == laidOut, qPrintable(reading));
        }
    }

    // Anything but a reading is left to the text layout.
    void notAReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QFont>("font");

        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const QFont plain(QStringLiteral("DejaVu Sans"), 9);
        QTest::newRow("Chinese") << QStringLiteral("晴 | 良") << left << plain;
        // A text layout may move such a pair closer together, which glyphs set one after another
        // would not reproduce.
        QTest::newRow("letters that pair") << QStringLiteral("AV 1.00 K/s") << left << plain;
        QTest::newRow("a city") << QStringLiteral("25℃ Hangzhou") << left << plain;
        QTest::newRow("two lines") << QStringLiteral("1.00\n2.00") << left << plain;
        QTest::newRow("a trailing blank") << QStringLiteral("1.00 ") << left << plain;
        QTest::newRow("nothing") << QString() << left << plain;
        QTest::newRow("wrapped") << QStringLiteral("1.00 K/s") << (left | Qt::TextWordWrap) << plain;
        // Combined alignment flags have a type of their own; the cast makes them the int that the
        // column holds.
        QTest::newRow("justified") << QStringLiteral("1.00 K/s") << int(Qt::AlignJustify | Qt::AlignVCenter) << plain;
        QFont spaced = plain;
        // Text and flags are those of an accepted reading, so the refusal must come from the font.
        // A QRawFont carries neither letter spacing nor capitalization; the painter's font does.
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        QTest::newRow("spaced letters") << QStringLiteral("1.00 K/s") << left << spaced;
        QFont capitals = plain;
        capitals.setCapitalization(QFont::AllUppercase);
        QTest::newRow("in capitals") << QStringLiteral("1.00 K/s") << left << capitals;
    }
    void notAReading()
    {
        QFETCH(QString, text);
        QFETCH(int, flags);
        QFETCH(QFont, font);
        QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(font);
        // Refusing is half of the rule. The picture must also stay untouched, as the loop below
        // checks for each pixel, so that a caller can still lay the text out without drawing over
        // leftovers.
        QVERIFY(!TextHalo::drawReading(painter, QRawFont::fromFont(painter.font()), QRectF(0, 0, 40, 20), flags, text));
        // Ends the painting before the pixels are read.
        painter.end();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(image.pixelColor(x, y).alpha(), 0);
    }
};

// Sets up the application object first, which QFont and QFontDatabase rely on.
QTEST_MAIN(TestReadable)
#include "tst_readable.moc"
