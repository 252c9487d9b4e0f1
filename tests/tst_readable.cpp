// The rules that keep the panel readable: sizes that follow the desktop's font, a family
// for the characters the desktop's font leaves blank, and the halo under the texts.

#include "drawnfont.h"
#include "fontsizes.h"
#include "texthalo.h"

#include <QFontDatabase>
#include <QImage>
#include <QtTest>

class TestReadable : public QObject
{
    Q_OBJECT

private slots:
    void ringSide_data()
    {
        QTest::addColumn<QSizeF>("textBox");
        QTest::addColumn<int>("lineWidth");
        QTest::addColumn<int>("side");

        QTest::newRow("nothing to hold") << QSizeF() << 3 << 30;
        // 20.6 across, 1 px clear on each side, the line on both: 23 + 6.
        QTest::newRow("a small text stays in the designed ring") << QSizeF(20, 5) << 3 << 30;
        QTest::newRow("just fills the designed ring") << QSizeF(21.4, 5) << 3 << 30;
        QTest::newRow("a pixel more") << QSizeF(21.7, 5) << 3 << 31;
        QTest::newRow("an 18 pt text") << QSizeF(40, 10) << 3 << 50;
        QTest::newRow("a wider line") << QSizeF(40, 10) << 6 << 56;
    }
    void ringSide()
    {
        QFETCH(QSizeF, textBox);
        QFETCH(int, lineWidth);
        QFETCH(int, side);
        QCOMPARE(FontSizes::ringSide(textBox, lineWidth), side);
    }

    void ringTextFont_data()
    {
        QTest::addColumn<QFont>("desktop");
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<int>("pixelSize");

        QFont pixels;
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
        QCOMPARE(text.pointSizeF(), pointSize);
        QCOMPARE(text.pixelSize(), pixelSize);
        QCOMPARE(text.family(), desktop.family());
    }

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
        QCOMPARE(families.isEmpty(), undrawn.isEmpty() || !mended);
        if (families.isEmpty())
            return;
        QFont drawing = font;
        drawing.setFamilies(families);
        QCOMPARE(undrawnCharacters(drawing, text), QString());
        QCOMPARE(families.last(), family); // the rest stays in the font's own family
    }

    // One glyph pixel: white and opaque where it touches the glyph, fading one pixel further,
    // nothing beyond; the same across the 64-pixel words the halo is worked out in, and at the
    // picture's edges.
    void halo_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QPoint>("glyphAt");
        QTest::addColumn<int>("glyphAlpha");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<int>("lowest");
        QTest::addColumn<int>("highest");

        const QPoint middle(4, 4);
        QTest::newRow("on the glyph") << 9 << middle << 255 << QPoint(0, 0) << 255 << 255;
        QTest::newRow("beside it") << 9 << middle << 255 << QPoint(1, 0) << 255 << 255;
        QTest::newRow("diagonally beside it") << 9 << middle << 255 << QPoint(-1, 1) << 255 << 255;
        QTest::newRow("in the fade") << 9 << middle << 255 << QPoint(0, 2) << 1 << 254;
        QTest::newRow("past the fade") << 9 << middle << 255 << QPoint(3, 0) << 0 << 0;
        QTest::newRow("a half-covered pixel counts") << 9 << middle << 128 << QPoint(1, 0) << 255 << 255;
        QTest::newRow("the faintest edge pixel does not widen it") << 9 << middle << 8 << QPoint(0, 0) << 0 << 0;
        QTest::newRow("beside it, in the next word") << 130 << QPoint(63, 4) << 255 << QPoint(1, 1) << 255 << 255;
        QTest::newRow("in the fade, in the next word") << 130 << QPoint(63, 4) << 255 << QPoint(2, 0) << 1 << 254;
        QTest::newRow("past the fade, in the next word") << 130 << QPoint(62, 4) << 255 << QPoint(3, 0) << 0 << 0;
        QTest::newRow("beside it, in the word before") << 130 << QPoint(64, 4) << 255 << QPoint(-1, -1) << 255 << 255;
        QTest::newRow("in the fade, in the word before") << 130 << QPoint(64, 4) << 255 << QPoint(-2, 0) << 1 << 254;
        QTest::newRow("past the fade, in the word before") << 130 << QPoint(65, 4) << 255 << QPoint(-3, 0) << 0 << 0;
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
        QImage glyph(width, 9, QImage::Format_ARGB32_Premultiplied);
        glyph.fill(Qt::transparent);
        glyph.setPixelColor(glyphAt, QColor(0, 0, 0, glyphAlpha));
        const QImage halo = TextHalo::haloOf(glyph, TextHalo::opaquePixels, TextHalo::fadePixels);
        QCOMPARE(halo.size(), glyph.size());
        const QColor pixel = halo.pixelColor(glyphAt + offset);
        QVERIFY2(pixel.alpha() >= lowest && pixel.alpha() <= highest, qPrintable(QString::number(pixel.alpha())));
        if (pixel.alpha() > 0)
            QCOMPARE(pixel.rgb(), QColor(Qt::white).rgb());
    }
};

QTEST_MAIN(TestReadable)
#include "tst_readable.moc"
